/*
 * Splits the list file's raw bytes into lines, section headers and key=value pairs, by byte
 * offsets and without decoding. Callers take text from the same buffer through those offsets. Only
 * GB18030 character lengths are worked out here.
 */
#include "core/musiclist/ini.h"

namespace quellon::ini {

std::size_t Gb18030CharLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // A byte outside 0x81..0xFE, or a lead at the last byte, counts as one byte.
    if (lead < 0x81 || lead > 0xFE || i + 1 >= s.size()) return 1;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    // Example: a lead followed by 0x35 gives 4; a lead followed by 0xA1 gives 2.
    return (second >= 0x30 && second <= 0x39) ? 4 : 2;
}

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    // The mark is skipped, so the first line begins after it.
    std::size_t pos = file.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < file.size()) {
        const auto end = file.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            // A last line without an end gets next equal to end, so terminated() is false.
            lines.push_back({pos, file.size(), file.size()});
            break;
        }
        // A CR that is not followed by LF ends a line on its own.
        const bool crlf = file[end] == '\r' && end + 1 < file.size() && file[end + 1] == '\n';
        const std::size_t next = end + (crlf ? 2 : 1);
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::string_view> SectionName(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    text.remove_prefix(1);
    // rfind takes the last ']', so the name may hold one. With none, the rest of the line is the
    // name.
    const auto close = text.rfind(']');
    return close == std::string_view::npos ? text : text.substr(0, close);
}

std::optional<Entry> SplitEntry(std::string_view text) {
    const auto eq = text.find('=');
    // Only the first '=' splits, so the value may contain more.
    if (eq == std::string_view::npos) return std::nullopt;
    return Entry{text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace quellon::ini
