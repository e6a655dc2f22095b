// An Add or a Delete over any file: every other line is kept byte for byte, in order (unless the
// list is mended from two encodings), a name added reads back with its path, and a name deleted
// is gone from the music section.
//
// Input: one byte of options, then the name and the path, each ended by a NUL, then the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/musiclist/ini.h"
#include "core/musiclist/list_file.h"
#include "platform/os/os.h"

namespace {

using quellon::ListChange;
using quellon::NameCase;
namespace listfile = quellon::listfile;

std::vector<std::string_view> Lines(std::string_view s) {
    std::vector<std::string_view> lines;
    for (const auto& line : quellon::ini::SplitLines(s))
        lines.push_back(quellon::ini::TextOf(s, line));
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

// A UTF-8 list to which an older copy appended in code page 936: mended on the next write.
bool Mixed(std::string_view file) {
    return listfile::FormOf(file).encoding == listfile::Encoding::Utf8 && !listfile::IsUtf8(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codePage = quellon::os::MakeGb18030CodePage();
    if (size < 1) return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool write = data[0] & 1;
    const NameCase nameCase = (data[0] & 2) ? NameCase::Insensitive : NameCase::Sensitive;
    const std::string name(Take(in)), path(Take(in));
    const std::string_view file = in;
    // Names and paths as the program makes them: UTF-8, one line, a name without "=" that does
    // not open a section and has no blanks around it.
    const std::string_view trimmed = quellon::ini::TrimBlanks(name);
    if (!listfile::IsUtf8(name) || !listfile::IsUtf8(path) ||
        name.find_first_of("=\r\n") != std::string::npos ||
        path.find_first_of("\r\n") != std::string::npos || trimmed.empty() ||
        trimmed.size() != name.size() || name.front() == '[' ||
        quellon::ini::TrimBlanks(path).size() != path.size())
        return 0;

    // How often the music section holds the name before.
    const auto before = listfile::ReadEntries(file, *codePage);
    std::size_t held = 0;
    for (const auto& e : before)
        if (e.path && quellon::SameEntryName(e.name, name, nameCase)) ++held;

    const ListChange change{write ? ListChange::Kind::Set : ListChange::Kind::Remove, name, path};
    const ListChange changes[] = {change};
    const auto after = listfile::ApplyChanges(file, changes, *codePage, nameCase);
    const std::string text = after.value_or(std::string(file));
    // A Set replaces the line of its name, or adds it (and the section's header); a Delete takes
    // one line.
    const std::size_t dropped = held > 0 ? 1 : 0;
    const std::size_t added = !write ? 0 : held > 0 ? 1 : 2;
    if (!Mixed(file) && !KeepsLines(file, text, dropped, added)) std::abort();
    const auto entries = listfile::ReadEntries(text, *codePage);
    const auto* found = quellon::FindMusicEntry(entries, name, nameCase);
    if (write && (found == nullptr || *found->path != path)) std::abort();
    // A name the music section held once is gone after a Delete (unless it stood there twice).
    if (!write && !Mixed(file) && held == 1 && found != nullptr) std::abort();
    return 0;
}
