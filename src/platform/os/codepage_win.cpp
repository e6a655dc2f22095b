/*
 * Converts names between GB18030 and UTF-8 through UTF-16 with the Windows conversion calls. Where
 * code page 54936 is valid, whole strings go through it. If one fails to decode, ToUtf8 reads the
 * name again one character at a time, with lengths from ini::Gb18030CharLength. Without 54936,
 * single bytes below 0x80 are copied, four-byte characters use DecodeFourByte and EncodeFourByte,
 * and the rest go through code page 936. Bad bytes become kReplacement and are counted in the log,
 * while FromUtf8 refuses a name it cannot write exactly.
 */
#include <windows.h>

#include <string>

#include "core/musiclist/ini.h"
#include "platform/os/gb18030_fourbyte.h"
#include "platform/os/log.h"
#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;
constexpr wchar_t kReplacement = 0xFFFD;

// The first call measures and the second writes. MB_ERR_INVALID_CHARS makes invalid input fail
// instead of being replaced. The result is appended to `out`, so DecodeOne can build up one
// string. Empty input also counts as failure, since n is 0.
bool Decode(UINT codePage, std::string_view bytes, std::wstring& out) {
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                        static_cast<int>(bytes.size()), out.data() + at, n);
    return true;
}

// Splits code points above the 16-bit range into a surrogate pair: 0x10437 less 0x10000 is 0x437,
// giving 0xD801 then 0xDC37.
void AppendCodePoint(char32_t cp, std::wstring& out) {
    if (cp < 0x10000) {
        out += static_cast<wchar_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    }
}

// GB18030 through the system's own code page 54936 where it has one; elsewhere (Wine) code
// page 936 for the two-byte characters and the Unicode-ordered four-byte rule for the rest.
class Gb18030CodePage final : public CodePage {
  public:
    std::string ToUtf8(std::string_view encoded) const override {
        std::wstring wide;
        // The empty check is needed because Decode fails on empty input. A single bad byte fails
        // the whole native decode, so the name falls through to the per-character pass and loses
        // only that byte.
        if (native_ && (encoded.empty() || Decode(kGb18030, encoded, wide))) return Narrow(wide);
        wide.clear();
        std::size_t replaced = 0;
        for (std::size_t i = 0; i < encoded.size();) {
            // Clamped to what is left, so substr never runs past the end on a cut-off last
            // character.
            const std::size_t len =
                std::min(ini::Gb18030CharLength(encoded, i), encoded.size() - i);
            if (DecodeOne(encoded.substr(i, len), wide)) {
                i += len;
            } else {  // not valid text: a replacement for the byte, then on with the next
                // One replacement for each bad byte, after which reading starts again at the next
                // byte.
                wide += kReplacement;
                ++replaced;
                ++i;
            }
        }
        if (replaced > 0)
            QUELLON_LOG(Files, replaced << " byte(s) of a name are not GB18030: shown as U+FFFD");
        return Narrow(wide);
    }

    std::optional<std::string> FromUtf8(std::string_view utf8) const override {
        if (utf8.empty()) return std::string();
        // Checks the input strictly first, so that a name that is not UTF-8 is refused instead of
        // being widened with substitutes.
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                static_cast<int>(utf8.size()), nullptr, 0) <= 0) {
            QUELLON_LOG(Files,
                        "a name that is not UTF-8 (error " << GetLastError() << "): not stored");
            return std::nullopt;
        }
        const std::wstring wide = Widen(utf8);
        if (native_) {
            // Not strict: no best-fit flag and no default-character check. It fails only when the
            // call produces nothing.
            auto text = Encode(kGb18030, wide, false);
            if (!text)
                QUELLON_LOG(Files, "a name cannot be written in GB18030 (error "
                                       << GetLastError() << "): not stored");
            return text;
        }
        std::string out;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            char32_t cp = wide[i];
            std::size_t units = 1;
            // Joins a high surrogate with the unit after it into one code point, which takes two
            // units.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
                units = 2;
            }
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (const auto four = EncodeFourByte(cp)) {
                out.append(four->data(), four->size());
            } else if (const auto two = Encode(kGbk, wide.substr(i, units), true)) {
                out += *two;
            } else {
                QUELLON_LOG(Files, "U+" << std::hex << static_cast<unsigned>(cp)
                                        << " cannot be written in GB18030: the name is not stored");
                return std::nullopt;
            }
            // Together with the loop's ++i, this moves past both units of a surrogate pair.
            i += units - 1;
        }
        return out;
    }

  private:
    bool DecodeOne(std::string_view c, std::wstring& out) const {
        if (c.size() == 1) {
            // A lone byte at 0x80 or above is not a whole character.
            if (static_cast<unsigned char>(c[0]) >= 0x80) return false;
            out += static_cast<wchar_t>(c[0]);
            return true;
        }
        if (native_) return Decode(kGb18030, c, out);
        if (c.size() == 4) {
            const auto cp = DecodeFourByte(c);
            if (cp) AppendCodePoint(*cp, out);
            return cp.has_value();
        }
        return Decode(kGbk, c, out);
    }

    // Measures and then writes. With strict set, best-fit mapping is off and any use of the
    // default character fails the call; usedDefault is only filled in then.
    static std::optional<std::string> Encode(UINT codePage, std::wstring_view wide, bool strict) {
        BOOL usedDefault = FALSE;
        const DWORD flags = strict ? WC_NO_BEST_FIT_CHARS : 0;
        const int m =
            WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                nullptr, 0, nullptr, strict ? &usedDefault : nullptr);
        if (m <= 0 || usedDefault) return std::nullopt;
        std::string out(static_cast<std::size_t>(m), '\0');
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                            m, nullptr, nullptr);
        return out;
    }

    // Settled once for each object, when it is built.
    const bool native_ = IsValidCodePage(kGb18030) != 0;
};

}  // namespace

std::unique_ptr<CodePage> MakeGb18030CodePage() { return std::make_unique<Gb18030CodePage>(); }

}  // namespace quellon::os
