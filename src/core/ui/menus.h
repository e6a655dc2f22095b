// The right-click menus of the window's controls, as data: which entries a control's menu has,
// in order, with their texts. The window adds no control of its own; these menus are its only
// additions, and each entry runs one handler. The Qt side builds every menu from its rows in one
// place.
#pragma once

#include <span>
#include <string_view>

#include "core/ui/layout.h"

namespace quellon::ui {

enum class MenuAction {
    Separator,             // a line between groups of entries; its text is empty
    ChooseMySound,         // the user's own file on an effect button, through the file dialog
    RestoreDefaultSound,   // the user's file for that button to the trash
    OpenSoundFolder,       // the folder of the user's clips in the file manager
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

// What a control's menu depends on when it opens.
struct MenuState {
    bool userSound = false;  // a user's file is in place for the button
};

// Whether a row is in the menu now: going back to the board's own sound only means something
// where a user's file is in place.
constexpr bool Shown(const MenuRow& row, const MenuState& state) {
    return row.action != MenuAction::RestoreDefaultSound || state.userSound;
}

}  // namespace quellon::ui
