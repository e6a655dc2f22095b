// The rules of a voice, apart from its threads: what each call and each thing its clip does
// leads to, and what is to be done about it. No thread, no clock and no device here: the voice's
// thread feeds the events in, one at a time, and carries the actions out. An output that goes
// and comes back is no event here: nothing is taken from the media while no device plays it, so
// a playing clip holds its place.
#pragma once

#include <cstdint>

namespace quellon::audio {

// The media a voice holds, as Open, Play and Pause see it.
enum class State { Empty, Error, Ready, Playing, Paused, Finished };

enum class VoiceEvent {
    Open,        // a new clip, looked for in a list of places, is to take the place of what
                 // the voice holds
    Play,        // from the start after an Open, where it was when paused, again once finished
    Pause,       // the sound stops; the media stays
    Opened,      // the file being opened is ready: its first block is decoded
    OpenFailed,  // ... it yields no sound (missing, not a clip, not a regular file)
    OpenSlow,    // ... it is taking long (a share that stopped answering)
    Ended,       // the last sample of the media held has been heard (ignored unless playing)
    Refilled,    // the media held ran dry (a read that hung) and has sound again
};

// What is to be done, carried out in the order the flags are declared in.
enum VoiceAction : std::uint32_t {
    kSilence = 1u << 0,      // the media held is not heard; it keeps its place
    kDropCurrent = 1u << 1,  // the media held is let go: silence, nothing held
    kTakeOpened = 1u << 2,   // the file just opened becomes the media held
    kSound = 1u << 3,        // the media held is heard
    kStartOpen = 1u << 4,    // look for the clip of the last Open in its places afresh,
                             // dropping any opening before
    kWantOutput = 1u << 5,   // the output device is to be open
};

struct VoiceModel {
    State state = State::Empty;
    bool opening = false;  // a file is being opened to take the place of the media held
    // ... and what it is once opened: Ready; Playing when a Play came after its Open; Paused
    // when a Pause came after that Play.
    State onOpened = State::Ready;
    bool operator==(const VoiceModel&) const = default;
};

struct VoiceStep {
    VoiceModel next;
    std::uint32_t actions = 0;
};

VoiceStep Step(const VoiceModel& now, VoiceEvent event);

// The state to go by while the clip held may have been heard to its end before the voice's
// thread was told (the report of it still on its way): a clip heard to its end has finished.
State StateHeard(State state, bool heardToTheEnd);

}  // namespace quellon::audio
