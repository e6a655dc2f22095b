// The INI rules of the music list file, over the file's raw bytes.
// Lines end in CR LF and only CR LF splits; every line not touched by a change keeps its bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/paths.h"

namespace quellon::ini {

// A file saved as UTF-8 by an editor may begin with this mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the GB18030 character that starts at byte `i`: one byte, a lead and a trail, or
// four bytes when the second is a digit. A lead at the very end counts as one byte.
std::size_t Gb18030CharLength(std::string_view s, std::size_t i);

// Keys and sections compare as the file system compares names (PathRules::nameCase).
using KeyCase = NameCase;

// The text before the first "=" of every line that holds one, in file order, untrimmed.
std::vector<std::string_view> ListKeys(std::string_view file);

// The value of the key in the section, blanks around it removed; nullopt when missing.
std::optional<std::string> ReadValue(std::string_view file, std::string_view section,
                                     std::string_view key, KeyCase keyCase = KeyCase::Sensitive);

// The file with the key's line replaced, or a new line added at the end of the section,
// or the section added at the end of the file.
std::string WriteValue(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value, KeyCase keyCase = KeyCase::Sensitive);

// The file without the key's line; unchanged when the section or key is missing.
std::string DeleteKey(std::string_view file, std::string_view section, std::string_view key,
                      KeyCase keyCase = KeyCase::Sensitive);

}  // namespace quellon::ini
