#include "core/app/window_system.h"

namespace quellon {

std::string_view ForcedWindowSystem(const DisplayEnvironment& environment) {
    // Qt itself takes an empty QT_QPA_PLATFORM for an unset one.
    if (!environment.qtPlatform.empty()) return {};
    if (environment.waylandDisplay.empty() || environment.x11Display.empty()) return {};
    return "xcb";
}

}  // namespace quellon
