// The window's fixed face as data: one row per control, in creation order.
// The Qt window is built by one loop over these rows, and the tests read the same rows.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quellon::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
    constexpr bool Contains(const Rect& r) const {
        return r.left >= left && r.top >= top && r.right() <= right() && r.bottom() <= bottom();
    }
    constexpr bool Overlaps(const Rect& r) const {
        return r.left < right() && left < r.right() && r.top < bottom() && top < r.bottom();
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum class Kind {
    Button,
    Label,
    TransparentLabel,
    Slider,
    ListBox,
    PictureBox,
    GroupFrame,
    MediaPlayer,
    FileDialog,
};

// What an event of the control does; the window binds each value to one handler.
enum class Handler {
    None,
    PlayEffect,
    PlayEffectDirect,
    PausePlayback,
    ApplyVolume,
    AddMusicFile,
    DeleteMusicEntry,
    PlayMusicEntry,
    PinOnTop,
    Unpin,
    OpenShopOnRelease,
    OpenShopOnPress,
    OpenChatA,
    OpenChatB,
};

// The kind of control whose event each handler is bound to; the window casts by it.
constexpr Kind KindOf(Handler handler) {
    switch (handler) {
        case Handler::ApplyVolume:
            return Kind::Slider;
        case Handler::PlayMusicEntry:
            return Kind::ListBox;
        case Handler::OpenShopOnRelease:
        case Handler::OpenShopOnPress:
            return Kind::PictureBox;
        case Handler::None:
        case Handler::PlayEffect:
        case Handler::PlayEffectDirect:
        case Handler::PausePlayback:
        case Handler::AddMusicFile:
        case Handler::DeleteMusicEntry:
        case Handler::PinOnTop:
        case Handler::Unpin:
        case Handler::OpenChatA:
        case Handler::OpenChatB:
            break;
    }
    return Kind::Button;
}

struct Control {
    std::string_view name;
    Kind kind;
    Rect rect;
    std::string_view caption;
    std::string_view clip;  // effect buttons: the clip's base name, without ".mp3"
    Handler handler;
    bool visible;
};

struct WindowSettings {
    std::string_view caption;
    Rect rect;  // screen pixels, frame included
};

inline constexpr WindowSettings kMainWindow{"Lumaren MC Quellon软件", {50, 50, 764, 688}};

// The music list's own font and colours.
inline constexpr std::string_view kListFontFace = "宋体";
inline constexpr int kListFontPixels = 16;
inline constexpr unsigned kListTextRgb = 0x0000FF;
// Group frame captions.
inline constexpr std::string_view kFrameFontFace = "MS Sans Serif";
inline constexpr int kFrameFontPixels = 11;
// The volume slider.
inline constexpr int kSliderMin = 0;
inline constexpr int kSliderMax = 100;
inline constexpr int kSliderStart = 100;
inline constexpr int kSliderStep = 1;
inline constexpr int kSliderPage = 5;

// All 102 controls, in the order the window creates them.
std::span<const Control> Controls();

// The control of that name, or nullptr.
const Control* FindControl(std::string_view name);

bool IsEffectButton(const Control& c);

// The clip file's name: base name and ".mp3".
std::string ClipFileName(const Control& effect);

// The group frame whose rectangle contains the control, or nullptr.
const Control* GroupOf(const Control& c);

}  // namespace quellon::ui
