// The music list reader over any bytes: one entry per line that holds an "=" (lines ended by
// CR LF, LF or CR), names without "=", names and paths valid UTF-8, and the music section's
// entries found again by their names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/musiclist/ini.h"
#include "core/musiclist/list_file.h"
#include "platform/os/os.h"

namespace {

// Counted here, apart from the reader.
std::size_t LinesWithEquals(std::string_view file) {
    if (file.starts_with(quellon::ini::kUtf8Bom)) file.remove_prefix(3);
    std::size_t count = 0;
    while (!file.empty()) {
        const auto end = file.find_first_of("\r\n");
        if (file.substr(0, end).find('=') != std::string_view::npos) ++count;
        if (end == std::string_view::npos) break;
        file.remove_prefix(end + (file.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto codePage = quellon::os::MakeGb18030CodePage();
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const auto entries = quellon::listfile::ReadEntries(file, *codePage);
    if (entries.size() != LinesWithEquals(file)) std::abort();
    for (const auto& e : entries) {
        if (e.name.find('=') != std::string::npos) std::abort();
        if (!quellon::listfile::IsUtf8(e.name)) std::abort();
        if (e.path && !quellon::listfile::IsUtf8(*e.path)) std::abort();
        if (e.path &&
            quellon::FindMusicEntry(entries, e.name, quellon::NameCase::Sensitive) == nullptr)
            std::abort();
    }
    return 0;
}
