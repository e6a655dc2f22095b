// The right-click menus of the window's controls, as data: which entries a control's menu has,
// in order, with their texts. The window adds no control of its own; these menus are its only
// additions, and each entry runs one handler.
#pragma once

#include <span>
#include <string_view>

#include "core/ui/layout.h"

namespace quellon::ui {

enum class MenuAction {
    Separator,
    SetShortcut,           // the next key combination pressed plays this button
    ClearShortcut,         // ... no longer
    SetStopAllShortcut,    // the next key combination pressed stops everything
    ClearStopAllShortcut,  // ... no longer
    ToggleLevelling,       // every file played at one loudness, or each at its own
};

struct MenuRow {
    MenuAction action;
    std::string_view text;
};

// Entries that are ticked or not, by a choice the user keeps.
constexpr bool IsToggle(MenuAction action) { return action == MenuAction::ToggleLevelling; }

// The menu of a control of that handler; empty for a control that has none.
std::span<const MenuRow> MenuOf(Handler handler);

}  // namespace quellon::ui
