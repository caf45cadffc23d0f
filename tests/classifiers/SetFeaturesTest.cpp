// A model set keeps the feature scale its members were trained with in its file.
#include <gtest/gtest.h>

#include <sstream>

#include "classifiers/ModelSet.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

TEST(SetFeatureScale, KeptInTheReservedBlock) {
    for (float scale : {1.5f, 0.0f}) {
        CMCS set;
        ASSERT_TRUE(set.AddMember(MakeConstantMLP(3, {0.2, 0.8}, 0.1)));
        set.SetLabels({"a", "b"});
        set.m_vFeatures.init(1);
        set.m_vFeatures[0] = 9;
        set.m_fFeatureScale = scale;
        std::stringstream file;
        ASSERT_NO_THROW(set.SaveSet(file, "scale"));
        const std::string bytes = file.str();
        // Bytes 7 .. 406 are the reserved block: "TXSC" and 1.5 as float32 (0x3FC00000), or
        // all zero for a set that does not say.
        const std::string head = bytes.substr(7, 8);
        EXPECT_EQ(head, scale > 0 ? std::string("TXSC\x00\x00\xC0\x3F", 8) : std::string(8, '\0'));
        EXPECT_EQ(bytes.substr(15, 392), std::string(392, '\0'));
        CMCS back;
        std::istringstream in(bytes);
        ASSERT_EQ(back.LoadSet(in, "scale"), 1);
        EXPECT_EQ(back.m_fFeatureScale, scale);
        back.Clear();
        EXPECT_EQ(back.m_fFeatureScale, 0.0f);
    }
}
