#include <gtest/gtest.h>

#include "core/text_utils.h"

namespace qm {
namespace {

struct CompareCase {
    std::string_view a, b;
    int expected;
};

TEST(CompareText, ByteWiseThreeWay) {
    const std::string highByte = "\xB0\xA1";  // a GBK character, above every ASCII byte
    const CompareCase cases[] = {
        {"", "", 0},          // absent and empty are the same text
        {"", "1", -1},
        {"1", "", 1},
        {"1.5", "1.5", 0},
        {"1.5", "1.50", -1},  // a proper beginning is the smaller
        {"1.50", "1.5", 1},
        {"1.6", "1.5", 1},
        {"1.4", "1.5", -1},
        {highByte, "1", 1},   // bytes are unsigned
        {"1", highByte, -1},
        {"abc", "ABC", 1},    // no case folding
        {"http://Site/x", "http://site/x", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(compareText(c.a, c.b), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
}

TEST(CompareText, EmbeddedZeroBytesCompareAsBytes) {
    using namespace std::string_view_literals;
    EXPECT_EQ(compareText("a\0b"sv, "a\0c"sv), -1);
}

TEST(JoinText, JoinsInOrderWithAbsentAsEmpty) {
    EXPECT_EQ(joinText({"a", "", "b"}), "ab");
    EXPECT_EQ(joinText({"", ""}), "");
    EXPECT_EQ(joinText({"/opt/q", "/", "up.ini"}), "/opt/q/up.ini");
    EXPECT_EQ(joinText({"一", "二"}), "一二");
}

}  // namespace
}  // namespace qm
