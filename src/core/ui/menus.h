// The right-click menus of the window's controls, as tables: what each entry does and its text,
// in the order shown. The Qt side builds each menu from its rows in one place.
#pragma once

#include <span>
#include <string_view>

namespace quellon::ui {

enum class MenuAction {
    Separator,            // a line between groups of entries; its text is empty
    ChooseMySound,        // the user's own file on an effect button, through the file dialog
    RestoreDefaultSound,  // the user's file for that button to the trash
    OpenSoundFolder,      // the folder of the user's clips in the file manager
};

struct MenuRow {
    MenuAction action;
    std::string_view text;
};

inline constexpr MenuRow kEffectButtonMenu[] = {
    {MenuAction::ChooseMySound, "选择我的声音…"},
    {MenuAction::RestoreDefaultSound, "恢复默认声音"},
    {MenuAction::OpenSoundFolder, "打开声音文件夹"},
};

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
