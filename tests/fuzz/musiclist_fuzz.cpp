// The music list loader over any bytes: keys hold no "=", every key starts a line of the file,
// the shown text is valid UTF-8, and a key whose line stands in the section reads back as the
// value of its first line there.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/musiclist/ini.h"
#include "platform/os/os.h"

namespace {

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// What a key's value must read as, worked out line by line apart from the reader: the value of
// the first line with the same (trimmed) key in the first section of that name; nullopt when
// the key's own line lies outside that section (it may still be found there on another line).
struct Expected {
    bool inSection = false;
    std::string_view value;
};

Expected ValueOf(std::string_view file, std::string_view key, std::string_view section) {
    if (file.starts_with(quellon::ini::kUtf8Bom)) file.remove_prefix(3);
    const char* const keyLine = key.data();
    enum { Before, Inside, After } where = Before;
    Expected out;
    bool found = false;
    while (true) {
        const auto at = file.find("\r\n");
        const std::string_view line = file.substr(0, at);
        const std::string_view trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            std::string_view name = trimmed.substr(1);
            if (const auto close = name.rfind(']'); close != std::string_view::npos)
                name = name.substr(0, close);
            where = where == Before && Trim(name) == section ? Inside
                    : where == Before                        ? Before
                                                             : After;
        } else if (where == Inside) {
            const auto eq = line.find('=');
            if (eq != std::string_view::npos && !found && Trim(line.substr(0, eq)) == Trim(key)) {
                found = true;
                out.value = Trim(line.substr(eq + 1));
            }
            if (line.data() == keyLine) out.inSection = true;
        }
        if (at == std::string_view::npos) break;
        file.remove_prefix(at + 2);
    }
    return out;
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
        const Expected expected = ValueOf(file, key, section);
        const auto value =
            quellon::ini::ReadValue(file, section, key, quellon::ini::KeyCase::Sensitive);
        if (expected.inSection && (!value || *value != expected.value)) std::abort();
        // Matching regardless of case finds at least what exact matching finds.
        if (value &&
            !quellon::ini::ReadValue(file, section, key, quellon::ini::KeyCase::Insensitive))
            std::abort();
    }
    return 0;
}
