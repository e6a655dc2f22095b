// The window system the board asks for on a desktop: XWayland where it runs, so that the pin
// works; the user's own choice above all.
#include "core/app/window_system.h"

#include <gtest/gtest.h>

namespace quellon {
namespace {

TEST(WindowSystem, XWaylandWhereItRunsUnlessTheUserChose) {
    const struct {
        const char* what;
        DisplayEnvironment environment;
        std::string_view forced;
    } rows[] = {
        {"Wayland with XWayland", {"", "wayland-0", ":0"}, "xcb"},
        {"Wayland alone", {"", "wayland-0", ""}, ""},
        {"X11 alone", {"", "", ":0"}, ""},
        {"no display at all (Windows, a console)", {"", "", ""}, ""},
        {"the user chose Wayland", {"wayland", "wayland-0", ":0"}, ""},
        {"the user chose X11", {"xcb", "wayland-0", ":0"}, ""},
        {"the user chose a list", {"wayland;xcb", "wayland-0", ":0"}, ""},
        {"the user chose offscreen", {"offscreen", "wayland-0", ":0"}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForcedWindowSystem(row.environment), row.forced) << row.what;
}

}  // namespace
}  // namespace quellon
