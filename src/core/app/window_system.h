// Which of the desktop's window systems the board asks Qt for.
#pragma once

#include <string_view>

namespace quellon {

// What the environment says about the desktop, as the process found it ("" for unset).
struct DisplayEnvironment {
    std::string_view qtPlatform;      // QT_QPA_PLATFORM: the user's own choice
    std::string_view waylandDisplay;  // WAYLAND_DISPLAY
    std::string_view x11Display;      // DISPLAY: on a Wayland desktop, XWayland's
};

// The Qt platform to set before the toolkit starts, or "" to leave Qt's own choice.
// A Wayland program cannot keep its window above others (the protocol gives it no way), while
// GNOME and KDE honour that request from an X11 window: where XWayland runs, the board is one.
// A user's QT_QPA_PLATFORM always wins (and Qt's -platform argument wins over both).
std::string_view ForcedWindowSystem(const DisplayEnvironment& environment);

}  // namespace quellon
