// The truth file named beside a page file by the page tools.
#include <gtest/gtest.h>

#include "training/PageLayout.h"

using namespace tavrix;

TEST(TruthFileName, ReplacesOnlyTheExtensionOfTheLastPart) {
    const struct {
        const char* page;
        const char* truth;
    } cases[] = {
        {"page.png", "page.truth"},
        {"out/page-1.tif", "out/page-1.truth"},
        {"a.b/page.png", "a.b/page.truth"},
        {"a.b/page", "a.b/page.truth"},  // no extension: the folder's dot is not one
        {"page", "page.truth"},
        {"./page.x.png", "./page.x.truth"},
    };
    for (const auto& c : cases) EXPECT_EQ(TruthFileName(c.page), c.truth) << c.page;
}
