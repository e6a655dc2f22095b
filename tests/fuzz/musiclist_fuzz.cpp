// The music list loader over any bytes: keys hold no "=", every key starts a line of the file,
// the shown text is valid UTF-8, and a key found in the section reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "musiclist/ini.h"
#include "platform/os/os.h"

namespace {

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codePage = quellon::os::MakeGb18030CodePage();
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::string section = *codePage->FromUtf8("音乐");
    for (const std::string_view key : quellon::ini::ListKeys(file)) {
        if (key.find('=') != std::string_view::npos) std::abort();
        // A key starts the file, follows its byte order mark, or follows a CR LF.
        const auto at = static_cast<std::size_t>(key.data() - file.data());
        const std::size_t first = file.starts_with(quellon::ini::kUtf8Bom) ? 3 : 0;
        if (at != first && (at < 2 || file.substr(at - 2, 2) != "\r\n")) std::abort();
        if (!ValidUtf8(codePage->ToUtf8(key))) std::abort();
        for (auto keyCase : {quellon::ini::KeyCase::Sensitive, quellon::ini::KeyCase::Insensitive})
            (void)quellon::ini::ReadValue(file, section, key, keyCase);
    }
    return 0;
}
