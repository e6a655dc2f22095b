/*
 * Opens fixed outward links through the UrlOpener port and sets the window's always-on-top flag to
 * a fixed value.
 */
#include "core/extras/extras.h"

namespace quellon {

std::string_view AddressOf(Link link) {
    switch (link) {
        case Link::Shop:
            return kShopAddress;
        case Link::ChatA:
            return kChatLinkA;
        case Link::ChatB:
            return kChatLinkB;
    }
    // Reached only by a value outside the enum, which gets an empty address.
    return {};
}

void OpenLink(UrlOpener& opener, Link link) { opener.OpenUrl(AddressOf(link)); }

void PinOnTop(TopLevelWindow& window) { window.SetAlwaysOnTop(true); }
void Unpin(TopLevelWindow& window) { window.SetAlwaysOnTop(false); }

}  // namespace quellon
