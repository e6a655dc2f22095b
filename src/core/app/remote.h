// What a later start of the program hands the board that runs: one line that names an action
// (actions.h), and the board's one-line answer. Anything else is dropped unread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/effects/actions.h"

namespace quellon {

// A message longer than this is no message of ours.
inline constexpr std::size_t kMaxRemoteMessage = 512;

inline constexpr std::string_view kRemoteDone = "done\n";
inline constexpr std::string_view kRemoteUnknown = "unknown\n";

std::string FormatRemote(const Action& action);

// nullopt for anything but a whole message of this version that names an action.
std::optional<Action> ParseRemote(std::string_view message);

}  // namespace quellon
