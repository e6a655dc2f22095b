#include "platform/audio/voice_rules.h"

namespace quellon::audio {

VoiceStep Step(const VoiceModel& now, VoiceEvent event) {
    VoiceModel next = now;
    std::uint32_t actions = 0;
    switch (event) {
        case VoiceEvent::Open:
            // What was held sounds on while the file opens, so that a click that cuts a clip
            // off leaves no gap; the Play that follows is remembered, not carried out apart.
            next.opening = true;
            next.onOpened = State::Ready;
            actions = kStartOpen;
            break;
        case VoiceEvent::Play:
            if (now.opening) {
                next.onOpened = State::Playing;
                actions = kWantOutput;  // the device opens while the file does
            } else if (now.state == State::Ready || now.state == State::Paused) {
                next.state = State::Playing;
                actions = kSound | kWantOutput;
            } else if (now.state == State::Finished) {
                next.opening = true;
                next.onOpened = State::Playing;
                actions = kStartOpen | kWantOutput;
            }
            break;
        case VoiceEvent::Pause:
            if (now.opening && now.onOpened == State::Playing) next.onOpened = State::Paused;
            if (now.state == State::Playing) {
                next.state = State::Paused;
                actions = kSilence;
            }
            break;
        case VoiceEvent::Opened:
            if (!now.opening) break;
            next.opening = false;
            next.onOpened = State::Ready;
            next.state = now.onOpened;
            // Nothing of a new clip is heard before its Play.
            actions = now.onOpened == State::Playing ? kTakeOpened | kSound | kWantOutput
                                                     : kSilence | kTakeOpened;
            break;
        case VoiceEvent::OpenFailed:
            if (!now.opening) break;
            next = {State::Error, false, State::Ready};
            actions = kDropCurrent;
            break;
        case VoiceEvent::OpenSlow:
            // What the new file replaces stops now, not when the file answers.
            if (!now.opening || (now.state != State::Playing && now.state != State::Paused &&
                                 now.state != State::Ready))
                break;
            next.state = State::Empty;
            actions = kDropCurrent;
            break;
        case VoiceEvent::Ended:
            if (now.state != State::Playing) break;
            next.state = State::Finished;
            actions = kDropCurrent;
            break;
        case VoiceEvent::Refilled:
            if (now.state == State::Playing) actions = kWantOutput;
            break;
    }
    return {next, actions};
}

State StateHeard(State state, bool heardToTheEnd) {
    return state == State::Playing && heardToTheEnd ? State::Finished : state;
}

}  // namespace quellon::audio
