// The music list file's form: which encoding and line ends its writer used, its entries read
// from it, and changes written into it the same way, every line they do not touch kept byte for
// byte, as careful editors do.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/ports.h"
#include "core/musiclist/entries.h"

namespace quellon::listfile {

inline constexpr std::string_view kMusicSection = "音乐";

enum class Encoding { Gb18030, Utf8 };
enum class LineEnd { CrLf, Lf, Cr };

struct Form {
    // The file's own encoding: UTF-8 after a UTF-8 mark, or where its bytes are valid UTF-8 and
    // not plain ASCII; GB18030 (code page 936 and the rest of Unicode) otherwise.
    Encoding encoding = Encoding::Gb18030;
    bool mark = false;
    // The first line end in the file; a file without any takes CR LF, as a new list does.
    LineEnd lineEnd = LineEnd::CrLf;

    bool operator==(const Form&) const = default;
};

// A new list's form is that of the Windows program: GB18030, no mark, CR LF.
Form FormOf(std::string_view file);

// Whether the bytes are valid UTF-8.
bool IsUtf8(std::string_view bytes);

// Every line that holds "=", in file order, each read in the encoding of its section; a section
// whose bytes are not valid UTF-8 in a UTF-8 list is what an older program appended in code
// page 936, and is read so.
std::vector<MusicEntry> ReadEntries(std::string_view file, const CodePage& gb18030);

// The file with the changes made, in its own form; nullopt when nothing changes. A list whose
// music section was appended a second time in the other encoding is made one section again, in
// the encoding of the first. A change whose name or path the encoding cannot hold is left out.
std::optional<std::string> ApplyChanges(std::string_view file, std::span<const ListChange> changes,
                                        const CodePage& gb18030, NameCase nameCase);

}  // namespace quellon::listfile
