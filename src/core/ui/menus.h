// The right-click menus of the window's controls, as tables: the window builds each menu from
// its rows and hands the chosen action to the handler that carries it out.
#pragma once

#include <string_view>

namespace quellon::ui {

enum class MenuAction {
    ToggleLevelling,  // every file played at one loudness, or each at its own
};

struct MenuRow {
    MenuAction action;
    std::string_view text;
};

// Entries that are ticked or not, by a choice the user keeps.
constexpr bool IsToggle(MenuAction action) { return action == MenuAction::ToggleLevelling; }

// The volume slider's menu.
inline constexpr MenuRow kVolumeSliderMenu[] = {
    {MenuAction::ToggleLevelling, "统一响度"},
};

}  // namespace quellon::ui
