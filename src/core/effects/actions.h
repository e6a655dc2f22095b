// What a key or another program may ask of the board by name: a button's click, what the pause
// buttons do, or stopping everything that sounds. Each runs the very handler a click runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/ui/layout.h"

namespace quellon {

// The names that are no button's: what the pause buttons do, and stopping everything.
inline constexpr std::string_view kPauseName = "暂停";
inline constexpr std::string_view kStopAllName = "全部停止";

struct Action {
    enum class Kind { Effect, Pause, StopAll };
    Kind kind = Kind::Effect;
    const ui::Control* button = nullptr;  // an effect button, for Kind::Effect

    // The name it is kept under: the button's caption, or one of the two names above.
    std::string_view Name() const;
    friend bool operator==(const Action&, const Action&) = default;
};

// An effect button by its caption or its clip file's name, with or without ".mp3" ("欢呼掌声",
// "亲嘴声(敷衍).mp3"), or one of the two names above; nullopt for anything else.
std::optional<Action> FindAction(std::string_view name);

// Every name FindAction takes for an effect by its caption, then the two others: what a usage
// text or a desktop's settings may list.
std::vector<std::string> ActionNames();

// Pauses the shared player and silences the direct clip.
void StopEverything(MediaPlayer& player, DirectPlayer& direct);

// Does what the click does: PlayEffect, PlayEffectDirect or PausePlayback; or StopEverything.
void RunAction(const Action& action, const ProgramFolders& dir, MediaPlayer& player,
               DirectPlayer& direct);

}  // namespace quellon
