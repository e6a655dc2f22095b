// Writing and deleting a key over any file: every other line is kept byte for byte, in order,
// and a written value reads back.
//
// Input: one byte of options, then the key and the value, each ended by a NUL, then the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/musiclist/ini.h"

namespace {

using quellon::ini::KeyCase;

std::vector<std::string_view> Lines(std::string_view s) {
    std::vector<std::string_view> lines;
    while (!s.empty()) {
        const auto at = s.find("\r\n");
        lines.push_back(s.substr(0, at));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 2);
    }
    return lines;
}

// `after` is `before` with at most `dropped` lines taken out and `added` lines put in, all in one
// place: every other line is where it was, byte for byte.
bool KeepsLines(std::string_view before, std::string_view after, std::size_t dropped,
                std::size_t added) {
    const auto a = Lines(before), b = Lines(after);
    std::size_t prefix = 0, suffix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    while (prefix + suffix < a.size() && prefix + suffix < b.size() &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return a.size() - prefix - suffix <= dropped && b.size() - prefix - suffix <= added;
}

std::string_view Take(std::string_view& in) {
    const auto at = in.find('\0');
    const auto piece = in.substr(0, at);
    in.remove_prefix(at == std::string_view::npos ? in.size() : at + 1);
    return piece;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool write = data[0] & 1;
    const KeyCase keyCase = (data[0] & 2) ? KeyCase::Insensitive : KeyCase::Sensitive;
    const std::string_view key = Take(in), value = Take(in), file = in;
    const std::string section = "\xD2\xF4\xC0\xD6";

    if (!write) {
        const std::string after = quellon::ini::DeleteKey(file, section, key, keyCase);
        if (!KeepsLines(file, after, 1, 0) || after.size() > file.size()) std::abort();
        // A key the section holds loses exactly its one line; any other leaves every byte.
        const bool held = quellon::ini::ReadValue(file, section, key, keyCase).has_value();
        if (held && Lines(after).size() + 1 != Lines(file).size()) std::abort();
        if (!held && after != file) std::abort();
        return 0;
    }
    // Keys and values as the program writes them: one line, a key without "=" that does not
    // open a section.
    if (key.find_first_of("=\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos || Trim(key).empty() ||
        Trim(key).front() == '[')
        return 0;
    const std::string after = quellon::ini::WriteValue(file, section, key, value, keyCase);
    if (!KeepsLines(file, after, 1, 2)) std::abort();
    const auto back = quellon::ini::ReadValue(after, section, key, keyCase);
    if (!back || *back != Trim(value)) std::abort();
    return 0;
}
