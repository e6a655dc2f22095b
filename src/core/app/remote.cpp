#include "core/app/remote.h"

namespace quellon {
namespace {

// The version is in the first word, so that a later board may tell an older sender's message.
constexpr std::string_view kPrefix = "quellon/1 ";

}  // namespace

std::string FormatRemote(const Action& action) {
    return std::string(kPrefix) + std::string(action.Name()) + "\n";
}

std::optional<Action> ParseRemote(std::string_view message) {
    if (message.size() > kMaxRemoteMessage || !message.starts_with(kPrefix) ||
        !message.ends_with('\n'))
        return std::nullopt;
    const std::string_view name =
        message.substr(kPrefix.size(), message.size() - kPrefix.size() - 1);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    return FindAction(name);
}

}  // namespace quellon
