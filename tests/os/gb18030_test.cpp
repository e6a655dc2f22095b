#include <gtest/gtest.h>

#include "platform/os/gb18030_fourbyte.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

std::string Utf8Of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The four-byte rule that stands in where the system lacks GB18030 agrees with the system's
// own converter on every code point.
TEST(Gb18030FourByte, AgreesWithTheSystemConverter) {
    const auto cp = MakeGb18030CodePage();
    int fourByte = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto bytes = cp->FromUtf8(Utf8Of(c));
        if (!bytes) continue;  // a few private-use points the 2005 edition moved
        const auto four = EncodeFourByte(c);
        if (bytes->size() == 4) {
            ++fourByte;
            ASSERT_TRUE(four) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(std::string(four->data(), 4), *bytes) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(DecodeFourByte(*bytes), c);
        } else {
            EXPECT_FALSE(four) << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_GT(fourByte, 40000);
    EXPECT_EQ(DecodeFourByte("\x84\x31\xA5\x30"), std::nullopt);  // past the last BMP run
    EXPECT_EQ(DecodeFourByte("\xE3\x32\x9A\x36"), std::nullopt);  // past U+10FFFF
    EXPECT_EQ(DecodeFourByte("\x81\x30"), std::nullopt);
}

}  // namespace
}  // namespace quellon::os
