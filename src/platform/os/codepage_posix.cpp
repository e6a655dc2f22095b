/*
 * Converts names between GB18030 and UTF-8 through iconv. Each Gb18030CodePage opens two
 * Converters once, one for each direction, and reuses them on every call. ToUtf8 puts a
 * replacement sequence in place of each byte it cannot read and logs how many there were. FromUtf8
 * refuses any name that does not convert whole. If iconv cannot open a descriptor, every
 * conversion through it fails: ToUtf8 then returns an empty string and FromUtf8 returns nullopt.
 */
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/log.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One conversion direction; the descriptor is reset before every use.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; on a bad sequence either gives up or writes the replacement
    // character and steps over one byte.
    std::optional<std::string> Convert(std::string_view in, bool replaceBad,
                                       std::size_t* replaced = nullptr) const {
        if (!valid()) return std::nullopt;
        // The same descriptor serves every call, so its shift state is cleared first; otherwise
        // state left over from the last name would carry into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        // Starts with twice the input plus some slack, for example 36 bytes of room for a 10-byte
        // name; E2BIG doubles it.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            // `used` is worked out again from dstLeft, and dst is rebuilt on each pass, because a
            // resize may move the buffer.
            used = out.size() - dstLeft;
            // A return other than -1 means all of the input was taken; a loop that empties srcLeft
            // also ends here.
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (replaceBad) {  // EILSEQ, or EINVAL for a sequence cut off at the end
                // Makes room for the replacement past `used`, so the replace overwrites spare
                // space and never lengthens the string.
                out.resize(std::max(out.size(), used + kReplacement.size() + 16));
                out.replace(used, kReplacement.size(), kReplacement);
                used += kReplacement.size();
                if (replaced != nullptr) ++*replaced;
                // Skips exactly one bad byte, then resets the state so the next byte is read as a
                // fresh start.
                ++src;
                --srcLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            } else {
                return std::nullopt;
            }
        }
        // Cuts the spare room, keeping only the bytes iconv and the replacements wrote.
        out.resize(used);
        return out;
    }

  private:
    iconv_t cd_;
};

class Gb18030CodePage final : public CodePage {
  public:
    std::string ToUtf8(std::string_view encoded) const override {
        std::size_t replaced = 0;
        auto text = decode_.Convert(encoded, true, &replaced);
        if (!text) {
            QUELLON_LOG(Files, "GB18030 cannot be read here (iconv: " << std::strerror(errno)
                                                                      << "): a name is not shown");
            return std::string();
        }
        if (replaced > 0)
            QUELLON_LOG(Files, replaced << " byte(s) of a name are not GB18030: shown as U+FFFD");
        return *text;
    }
    std::optional<std::string> FromUtf8(std::string_view utf8) const override {
        auto text = encode_.Convert(utf8, false);
        if (!text)
            QUELLON_LOG(Files, "a name cannot be written in GB18030 (iconv: "
                                   << std::strerror(errno) << "): not stored");
        return text;
    }

  private:
    Converter decode_{"UTF-8", "GB18030"};
    Converter encode_{"GB18030", "UTF-8"};
};

}  // namespace

std::unique_ptr<CodePage> MakeGb18030CodePage() { return std::make_unique<Gb18030CodePage>(); }

}  // namespace quellon::os
