// The JSON text of file names that are not UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "formats/JsonText.h"

namespace {

// The escaped form byte by byte: valid sequences of every length stay, every byte of an
// invalid one (overlong, surrogate, past U+10FFFF, cut short, stray continuation) is escaped.
TEST(JsonString, EscapesEachByteOutsideValidUtf8) {
    const struct {
        std::string bytes, json;
    } cases[] = {
        {"a\"b\\c\n", "\"a\\\"b\\\\c\\n\""},
        {"\xd9\xa1\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xd9\xa1\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"\xff", "\"\\udcff\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong '/'
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // U+D800 encoded
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // U+110000
        {"x\xe2\x82", "\"x\\udce2\\udc82\""},                      // cut short at the end
        {"\x80y", "\"\\udc80y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(tavrix::formats::JsonString(c.bytes), c.json) << c.json;
    EXPECT_EQ(tavrix::formats::JsonText(nlohmann::json{{"b", {1, "\xfe"}}, {"a", nullptr}}),
              "{\"a\":null,\"b\":[1,\"\\udcfe\"]}");
}

}  // namespace
