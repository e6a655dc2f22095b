#include "core/musiclist/list_file.h"

#include <algorithm>

#include "core/musiclist/ini.h"

namespace quellon::listfile {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || b(1) < low || b(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(k) < 0x80 || b(k) > 0xBF) return 0;
    return n;
}

// UTF-8 as it stands, bad sequences shown as U+FFFD.
std::string ShownUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceLength(s.substr(i));
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string_view LineEndText(LineEnd end) {
    switch (end) {
        case LineEnd::Lf:
            return "\n";
        case LineEnd::Cr:
            return "\r";
        case LineEnd::CrLf:
            break;
    }
    return "\r\n";
}

class Codec {
  public:
    explicit Codec(const CodePage& gb18030) : gb_(gb18030) {}
    std::string Decode(std::string_view bytes, Encoding encoding) const {
        return encoding == Encoding::Utf8 ? ShownUtf8(bytes) : gb_.ToUtf8(bytes);
    }
    std::optional<std::string> Encode(std::string_view utf8, Encoding encoding) const {
        if (encoding == Encoding::Gb18030) return gb_.FromUtf8(utf8);
        if (!IsUtf8(utf8)) return std::nullopt;
        return std::string(utf8);
    }

  private:
    const CodePage& gb_;
};

// Lines [first, last) of a section; the first is its header, except in the part before any.
struct Range {
    std::size_t first;
    std::size_t last;
    bool hasHeader;
};

std::vector<Range> SectionsOf(std::string_view file, const std::vector<ini::Line>& lines) {
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool header = ini::SectionName(ini::TextOf(file, lines[i])).has_value();
        if (header || ranges.empty())
            ranges.push_back({i, i + 1, header});
        else
            ranges.back().last = i + 1;
    }
    return ranges;
}

std::string_view BytesOf(std::string_view file, const std::vector<ini::Line>& lines,
                         const Range& r) {
    return file.substr(lines[r.first].begin, lines[r.last - 1].next - lines[r.first].begin);
}

struct Section {
    std::size_t first;
    std::size_t last;
    bool hasHeader;
    Encoding encoding;
    bool music;
};

struct Parsed {
    Form form;
    std::vector<ini::Line> lines;
    std::vector<Section> sections;

    // The last line of the section's that is not blank, or its header.
    std::size_t LastFilledLine(std::string_view file, const Section& s) const {
        std::size_t at = s.first;
        for (std::size_t i = s.first; i < s.last; ++i)
            if (!ini::TrimBlanks(ini::TextOf(file, lines[i])).empty()) at = i;
        return at;
    }
};

Parsed Parse(std::string_view file, const Codec& codec) {
    Parsed p;
    p.form = FormOf(file);
    p.lines = ini::SplitLines(file);
    for (const auto& range : SectionsOf(file, p.lines))
        p.sections.push_back({range.first, range.last, range.hasHeader, p.form.encoding, false});
    for (Section& s : p.sections) {
        const auto bytes = BytesOf(file, p.lines, {s.first, s.last, s.hasHeader});
        // What an older program appended to a UTF-8 list, in code page 936.
        if (p.form.encoding == Encoding::Utf8 && !IsUtf8(bytes)) s.encoding = Encoding::Gb18030;
        if (s.hasHeader) {
            const std::string header =
                codec.Decode(ini::TextOf(file, p.lines[s.first]), s.encoding);
            s.music = ini::TrimBlanks(*ini::SectionName(header)) == kMusicSection;
        }
    }
    return p;
}

// Appends `more` to `out`, which ends where a line does. A line ended by a lone CR that comes to
// stand before a blank LF line would read as one CR LF, and the blank line would be gone: its CR
// becomes a CR LF (the same line, the same text).
void AppendLines(std::string& out, std::string_view more) {
    if (out.ends_with('\r') && more.starts_with('\n')) out.push_back('\n');
    out.append(more);
}

// The bytes of `file` with `insert` placed at `at`, after a line end when the line before has
// none.
std::string InsertLines(std::string_view file, std::size_t at, std::string_view insert,
                        std::string_view lineEnd) {
    std::string out;
    out.reserve(file.size() + insert.size() + lineEnd.size() + 1);
    out.append(file.substr(0, at));
    const bool afterLine =
        !out.empty() && !out.ends_with('\n') && !out.ends_with('\r') && out != ini::kUtf8Bom;
    if (afterLine) out.append(lineEnd);
    out.append(insert);
    AppendLines(out, file.substr(at));
    return out;
}

// Makes a list with sections in two encodings one list in its own encoding, and its music
// sections one, the first: the lines of the later ones join it, unless the first already has
// an entry of their name (the one that was played).
std::optional<std::string> Mend(std::string_view file, const Parsed& p, const Codec& codec,
                                NameCase nameCase) {
    const bool mixed = std::any_of(p.sections.begin(), p.sections.end(),
                                   [&](const Section& s) { return s.encoding != p.form.encoding; });
    if (!mixed) return std::nullopt;
    const auto first = std::find_if(p.sections.begin(), p.sections.end(),
                                    [](const Section& s) { return s.music; });
    const Encoding target = p.form.encoding;
    const std::string_view lineEnd = LineEndText(p.form.lineEnd);
    const auto inTarget = [&](std::string_view raw, Encoding from) {
        if (from == target) return std::string(raw);
        return codec.Encode(codec.Decode(raw, from), target).value_or(std::string(raw));
    };

    std::vector<std::string> names;  // of the entries the first music section holds
    std::string moved;
    if (first != p.sections.end()) {
        for (std::size_t i = first->first + 1; i < first->last; ++i)
            if (const auto e = ini::SplitEntry(ini::TextOf(file, p.lines[i])))
                names.push_back(codec.Decode(e->key, first->encoding));
        for (auto s = first + 1; s != p.sections.end(); ++s) {
            if (!s->music) continue;
            for (std::size_t i = s->first + 1; i < s->last; ++i) {
                const auto text = ini::TextOf(file, p.lines[i]);
                if (ini::TrimBlanks(text).empty()) continue;
                if (const auto e = ini::SplitEntry(text)) {
                    const std::string name = codec.Decode(e->key, s->encoding);
                    const bool known = std::any_of(names.begin(), names.end(), [&](auto& n) {
                        return SameEntryName(n, name, nameCase);
                    });
                    if (known) continue;
                    names.push_back(name);
                }
                moved.append(inTarget(text, s->encoding)).append(lineEnd);
            }
        }
    }

    std::string out(file.substr(0, p.lines.empty() ? file.size() : p.lines.front().begin));
    const std::size_t anchor =
        first != p.sections.end() ? p.LastFilledLine(file, *first) : p.lines.size();
    for (const Section& s : p.sections) {
        if (s.music && first != p.sections.end() && &s != &*first) continue;
        for (std::size_t i = s.first; i < s.last; ++i) {
            const ini::Line& line = p.lines[i];
            AppendLines(out, inTarget(ini::TextOf(file, line), s.encoding) +
                                 std::string(ini::LineEndOf(file, line)));
            if (i != anchor || moved.empty()) continue;
            if (!line.terminated()) out.append(lineEnd);
            AppendLines(out, moved);
        }
    }
    return out;
}

std::optional<std::string> ApplyOne(std::string_view file, const ListChange& change,
                                    const Codec& codec, NameCase nameCase) {
    const Parsed p = Parse(file, codec);
    const std::string_view lineEnd = LineEndText(p.form.lineEnd);
    const Section* firstMusic = nullptr;
    for (const Section& s : p.sections) {
        if (!s.music) continue;
        if (firstMusic == nullptr) firstMusic = &s;
        for (std::size_t i = s.first + 1; i < s.last; ++i) {
            const ini::Line& line = p.lines[i];
            const auto entry = ini::SplitEntry(ini::TextOf(file, line));
            if (!entry ||
                !SameEntryName(codec.Decode(entry->key, s.encoding), change.name, nameCase))
                continue;
            std::string out(file.substr(0, line.begin));
            if (change.kind == ListChange::Kind::Remove) {
                AppendLines(out, file.substr(line.next));
                return out;
            }
            const auto text = codec.Encode(change.name + "=" + change.path, s.encoding);
            if (!text) return std::nullopt;
            out.append(*text);
            out.append(file.substr(line.end));
            return out;
        }
    }
    if (change.kind == ListChange::Kind::Remove) return std::nullopt;
    const Encoding encoding = firstMusic != nullptr ? firstMusic->encoding : p.form.encoding;
    const auto text = codec.Encode(change.name + "=" + change.path, encoding);
    if (!text) return std::nullopt;
    if (firstMusic != nullptr) {
        // After the section's last line that is not blank, so that blank lines separating it
        // from the next section stay where they are.
        const ini::Line& anchor = p.lines[p.LastFilledLine(file, *firstMusic)];
        return InsertLines(file, anchor.next, *text + std::string(lineEnd), lineEnd);
    }
    const auto header = codec.Encode("[" + std::string(kMusicSection) + "]", encoding);
    if (!header) return std::nullopt;
    return InsertLines(file, file.size(),
                       *header + std::string(lineEnd) + *text + std::string(lineEnd), lineEnd);
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceLength(bytes.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

Form FormOf(std::string_view file) {
    Form form;
    form.mark = file.starts_with(ini::kUtf8Bom);
    const auto lines = ini::SplitLines(file);
    if (form.mark) {
        form.encoding = Encoding::Utf8;
    } else {
        // The first section that is not plain ASCII decides: a whole file that is valid UTF-8
        // is UTF-8, and so is one to which an older program appended sections in code page 936.
        for (const auto& range : SectionsOf(file, lines)) {
            const auto bytes = BytesOf(file, lines, range);
            if (IsAscii(bytes)) continue;
            form.encoding = IsUtf8(bytes) ? Encoding::Utf8 : Encoding::Gb18030;
            break;
        }
    }
    const auto ended =
        std::find_if(lines.begin(), lines.end(), [](const ini::Line& l) { return l.terminated(); });
    if (ended != lines.end()) {
        const auto end = ini::LineEndOf(file, *ended);
        form.lineEnd = end == "\n" ? LineEnd::Lf : end == "\r" ? LineEnd::Cr : LineEnd::CrLf;
    }
    return form;
}

std::vector<MusicEntry> ReadEntries(std::string_view file, const CodePage& gb18030) {
    const Codec codec(gb18030);
    const Parsed p = Parse(file, codec);
    std::vector<MusicEntry> entries;
    for (const Section& s : p.sections) {
        for (std::size_t i = s.first; i < s.last; ++i) {
            const auto entry = ini::SplitEntry(ini::TextOf(file, p.lines[i]));
            if (!entry) continue;
            MusicEntry e{codec.Decode(entry->key, s.encoding), std::nullopt};
            if (s.music && !(s.hasHeader && i == s.first))
                e.path = codec.Decode(ini::TrimBlanks(entry->value), s.encoding);
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

std::optional<std::string> ApplyChanges(std::string_view file, std::span<const ListChange> changes,
                                        const CodePage& gb18030, NameCase nameCase) {
    const Codec codec(gb18030);
    std::string text(file);
    if (auto mended = Mend(file, Parse(file, codec), codec, nameCase)) text = std::move(*mended);
    for (const ListChange& change : changes) {
        if (auto next = ApplyOne(text, change, codec, nameCase)) text = std::move(*next);
    }
    if (text == file) return std::nullopt;
    return text;
}

}  // namespace quellon::listfile
