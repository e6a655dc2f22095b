/*
 * Holds the fixed right-click menu rows as static arrays and picks a control's menu by its
 * handler, returning a span into those arrays that stays valid for the whole run.
 */
#include "core/ui/menus.h"

namespace quellon::ui {
namespace {

constexpr MenuRow kEffectMenu[] = {
    {MenuAction::ChooseMySound, "选择我的声音…"},
    {MenuAction::RestoreDefaultSound, "恢复默认声音"},
    {MenuAction::OpenSoundFolder, "打开声音文件夹"},
    {MenuAction::Separator, ""},
    {MenuAction::SetShortcut, "设置快捷键…"},
    {MenuAction::ClearShortcut, "清除快捷键"},
};

constexpr MenuRow kPauseMenu[] = {
    {MenuAction::SetShortcut, "设置快捷键…"},
    {MenuAction::ClearShortcut, "清除快捷键"},
    {MenuAction::Separator, ""},
    {MenuAction::SetStopAllShortcut, "设置全部停止快捷键…"},
    {MenuAction::ClearStopAllShortcut, "清除全部停止快捷键"},
};

constexpr MenuRow kVolumeSliderMenu[] = {
    {MenuAction::ToggleLevelling, "统一响度"},
};

}  // namespace

std::span<const MenuRow> MenuOf(Handler handler) {
    switch (handler) {
        // Both effect handlers share one menu.
        case Handler::PlayEffect:
        case Handler::PlayEffectDirect:
            return kEffectMenu;
        case Handler::PausePlayback:
            return kPauseMenu;
        case Handler::ApplyVolume:
            return kVolumeSliderMenu;
        // Every other handler, for example the list box's PlayMusicEntry, gets an empty span,
        // meaning no menu.
        default:
            return {};
    }
}

}  // namespace quellon::ui
