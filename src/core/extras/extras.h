#pragma once

#include <string_view>

#include "core/app/ports.h"

namespace quellon {

// The outward addresses, each held whole; change them here and nowhere else.
inline constexpr std::string_view kShopAddress = "https://shop.example.com/quellon";
inline constexpr std::string_view kChatLinkA = "tencent://message/?uin=10000001&Site=&Menu=yes";
inline constexpr std::string_view kChatLinkB = "tencent://message/?uin=10000002&Site=&Menu=yes";

enum class Link { Shop, ChatA, ChatB };

std::string_view AddressOf(Link link);

// Hands the whole address to the system's handler for its scheme.
void OpenLink(UrlOpener& opener, Link link);

// Writes the always-on-top setting whatever it was: no toggle.
void PinOnTop(TopLevelWindow& window);
void Unpin(TopLevelWindow& window);

}  // namespace quellon
