#include "core/musiclist/ini.h"

#include <cstddef>

namespace quellon::ini {
namespace {

constexpr std::string_view kCrLf = "\r\n";

struct Line {
    std::size_t begin;  // first byte of the text
    std::size_t end;    // one past the text, before the CR LF
    std::size_t next;   // one past the CR LF, or end when the line has none
    bool terminated() const { return next != end; }
};

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    // A byte order mark stands before the first line, not in it.
    std::size_t pos = file.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < file.size()) {
        const auto crlf = file.find(kCrLf, pos);
        if (crlf == std::string_view::npos) {
            lines.push_back({pos, file.size(), file.size()});
            break;
        }
        lines.push_back({pos, crlf, crlf + kCrLf.size()});
        pos = crlf + kCrLf.size();
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The file's text is GB18030, whose trail bytes can look like ASCII letters: fold only the
// single-byte characters, stepping over two- and four-byte ones whole.
bool SameName(std::string_view a, std::string_view b, KeyCase keyCase) {
    a = Trim(a);
    b = Trim(b);
    if (keyCase == KeyCase::Sensitive) return a == b;
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    while (i < a.size()) {
        const std::size_t width = Gb18030CharLength(a, i);
        if (width == 1) {
            if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        } else if (a.substr(i, width) != b.substr(i, width)) {
            return false;
        }
        i += width;
    }
    return true;
}

std::string_view Text(std::string_view file, const Line& line) {
    return file.substr(line.begin, line.end - line.begin);
}

// A line whose first non-blank byte is "[" opens a section.
std::optional<std::string_view> SectionName(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    text.remove_prefix(1);
    const auto close = text.rfind(']');
    return close == std::string_view::npos ? text : text.substr(0, close);
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> SplitEntry(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Entry{text.substr(0, eq), text.substr(eq + 1)};
}

// Lines [first, last) of the section's body, or nullopt when the file has no such section.
struct Range {
    std::size_t header;
    std::size_t first;
    std::size_t last;
};

std::optional<Range> FindSection(std::string_view file, const std::vector<Line>& lines,
                                 std::string_view section, KeyCase keyCase) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(Text(file, lines[i]));
        if (!name || !SameName(*name, section, keyCase)) continue;
        std::size_t j = i + 1;
        while (j < lines.size() && !SectionName(Text(file, lines[j]))) ++j;
        return Range{i, i + 1, j};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(std::string_view file, const std::vector<Line>& lines,
                                   const Range& range, std::string_view key, KeyCase keyCase) {
    for (std::size_t i = range.first; i < range.last; ++i) {
        const auto entry = SplitEntry(Text(file, lines[i]));
        if (entry && SameName(entry->key, key, keyCase)) return i;
    }
    return std::nullopt;
}

std::string EntryLine(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append(kCrLf);
    return line;
}

// The bytes of `file` with `insert` placed at `at`; a line left without CR LF before it gets one.
std::string InsertAt(std::string_view file, std::size_t at, std::string_view insert) {
    std::string out;
    out.reserve(file.size() + insert.size() + 2);
    out.append(file.substr(0, at));
    if (!out.empty() && !out.ends_with(kCrLf)) out.append(kCrLf);
    out.append(insert);
    out.append(file.substr(at));
    return out;
}

}  // namespace

std::size_t Gb18030CharLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= s.size()) return 1;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    return (second >= 0x30 && second <= 0x39) ? 4 : 2;
}

std::vector<std::string_view> ListKeys(std::string_view file) {
    std::vector<std::string_view> keys;
    for (const auto& line : SplitLines(file)) {
        if (const auto entry = SplitEntry(Text(file, line))) keys.push_back(entry->key);
    }
    return keys;
}

std::optional<std::string> ReadValue(std::string_view file, std::string_view section,
                                     std::string_view key, KeyCase keyCase) {
    const auto lines = SplitLines(file);
    const auto range = FindSection(file, lines, section, keyCase);
    if (!range) return std::nullopt;
    const auto at = FindKey(file, lines, *range, key, keyCase);
    if (!at) return std::nullopt;
    return std::string(Trim(SplitEntry(Text(file, lines[*at]))->value));
}

std::string WriteValue(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value, KeyCase keyCase) {
    const auto lines = SplitLines(file);
    const auto range = FindSection(file, lines, section, keyCase);
    if (!range) {
        std::string block = "[";
        block.append(section).append("]").append(kCrLf).append(EntryLine(key, value));
        return InsertAt(file, file.size(), block);
    }
    if (const auto at = FindKey(file, lines, *range, key, keyCase)) {
        const Line& line = lines[*at];
        std::string out(file.substr(0, line.begin));
        out.append(EntryLine(key, value));
        out.append(file.substr(line.next));
        return out;
    }
    // A new key goes after the section's last non-blank line, so blank lines that separate
    // it from the next section stay where they are.
    std::size_t after = range->header;
    for (std::size_t i = range->first; i < range->last; ++i) {
        if (!Trim(Text(file, lines[i])).empty()) after = i;
    }
    return InsertAt(file, lines[after].next, EntryLine(key, value));
}

std::string DeleteKey(std::string_view file, std::string_view section, std::string_view key,
                      KeyCase keyCase) {
    const auto lines = SplitLines(file);
    const auto range = FindSection(file, lines, section, keyCase);
    if (!range) return std::string(file);
    const auto at = FindKey(file, lines, *range, key, keyCase);
    if (!at) return std::string(file);
    std::string out(file.substr(0, lines[*at].begin));
    out.append(file.substr(lines[*at].next));
    return out;
}

}  // namespace quellon::ini
