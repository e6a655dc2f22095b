// The INI text of the music list file over its raw bytes: lines, sections and entries, as any
// encoding the list is kept in writes them. "=", CR and LF are never part of a longer character
// in GB18030 or UTF-8, and "[" never starts one; a header's name is read once it is decoded,
// since a GB18030 character may end in "]".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quellon::ini {

// A file saved as UTF-8 by an editor may begin with this mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the GB18030 character that starts at byte `i`: one byte, a lead and a trail, or
// four bytes when the second is a digit. A lead at the very end counts as one byte.
std::size_t Gb18030CharLength(std::string_view s, std::size_t i);

struct Line {
    std::size_t begin;  // first byte of the text
    std::size_t end;    // one past the text, before the line end
    std::size_t next;   // one past the line end; `end` when the line has none
    bool terminated() const { return next != end; }
};

// The lines of a file, ended by CR LF, LF or a lone CR, each kept with its own line end. A mark
// at the start stands before the first line, not in it.
std::vector<Line> SplitLines(std::string_view file);

inline std::string_view TextOf(std::string_view file, const Line& line) {
    return file.substr(line.begin, line.end - line.begin);
}
inline std::string_view LineEndOf(std::string_view file, const Line& line) {
    return file.substr(line.end, line.next - line.end);
}

std::string_view TrimBlanks(std::string_view s);

// The name of a section header (a line whose first non-blank byte is "["), or nullopt.
std::optional<std::string_view> SectionName(std::string_view text);

struct Entry {
    std::string_view key;    // the text before the first "=", untrimmed
    std::string_view value;  // the text after it
};
std::optional<Entry> SplitEntry(std::string_view text);

}  // namespace quellon::ini
