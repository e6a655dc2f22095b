/*
 * Maps names to board actions and runs them. FindAction turns a caption, a clip name or one of the
 * two fixed names into an Action, and ActionNames lists the captions and fixed names it takes.
 * RunAction calls the same effect functions a click uses. An effect Action points into
 * ui::Controls(), so it is usable only while that control lives.
 */
#include "core/effects/actions.h"

#include "core/effects/effects.h"

namespace quellon {

std::string_view Action::Name() const {
    switch (kind) {
        case Kind::Pause:
            return kPauseName;
        case Kind::StopAll:
            return kStopAllName;
        case Kind::Effect:
            break;
    }
    // An Effect with no button has no name and gives an empty view.
    return button != nullptr ? button->caption : std::string_view();
}

std::optional<Action> FindAction(std::string_view name) {
    if (name == kPauseName) return Action{Action::Kind::Pause};
    if (name == kStopAllName) return Action{Action::Kind::StopAll};
    constexpr std::string_view kExtension = ".mp3";
    // The strict size test makes ".mp3" on its own a bare name, not an empty clip name with its
    // extension.
    const bool withExtension = name.size() > kExtension.size() && name.ends_with(kExtension);
    const std::string_view base =
        withExtension ? name.substr(0, name.size() - kExtension.size()) : name;
    // A caption first: a caption that is another button's clip name means the button it labels.
    if (!withExtension)
        for (const ui::Control& control : ui::Controls())
            if (ui::IsEffectButton(control) && control.caption == name)
                return Action{Action::Kind::Effect, &control};
    // With the extension cut off, "x.mp3" and "x" both reach a button whose clip is "x". A caption
    // is never matched with ".mp3" on it.
    for (const ui::Control& control : ui::Controls())
        if (ui::IsEffectButton(control) && control.clip == base)
            return Action{Action::Kind::Effect, &control};
    return std::nullopt;
}

std::vector<std::string> ActionNames() {
    std::vector<std::string> names;
    for (const ui::Control& control : ui::Controls())
        if (ui::IsEffectButton(control)) names.emplace_back(control.caption);
    // The two fixed names come last, after every caption in control order.
    names.emplace_back(kPauseName);
    names.emplace_back(kStopAllName);
    return names;
}

void StopEverything(MediaPlayer& player, DirectPlayer& direct) {
    player.Pause();
    direct.Stop();
}

void RunAction(const Action& action, const ProgramFolders& dir, MediaPlayer& player,
               DirectPlayer& direct) {
    switch (action.kind) {
        case Action::Kind::Pause:
            PausePlayback(player);
            return;
        case Action::Kind::StopAll:
            StopEverything(player, direct);
            return;
        case Action::Kind::Effect:
            break;
    }
    // An Effect without a button does nothing.
    if (action.button == nullptr) return;
    // The handler decides, not the clip: a PlayEffectDirect button plays the fixed direct clip
    // whatever its own clip is.
    if (action.button->handler == ui::Handler::PlayEffectDirect)
        PlayEffectDirect(dir, direct, player);
    else
        PlayEffect(dir, player, ui::ClipFileName(*action.button));
}

}  // namespace quellon
