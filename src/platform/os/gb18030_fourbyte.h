// GB18030's four-byte sequences, which follow Unicode order: for systems whose own
// converters know code page 936 but not GB18030 (Wine, for one).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quellon::os {

// The code point of a four-byte sequence; nullopt for one that names none.
std::optional<char32_t> DecodeFourByte(std::string_view fourBytes);

// The four bytes of a code point that GB18030 writes in four bytes; nullopt for the others
// (ASCII, the two-byte characters, surrogates).
std::optional<std::array<char, 4>> EncodeFourByte(char32_t codePoint);

}  // namespace quellon::os
