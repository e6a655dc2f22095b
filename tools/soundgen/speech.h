// Spoken words from espeak-ng, as samples at the generator's rate. espeak-ng keeps one engine
// per process: one Speaker owns it, and its calls take turns.
#pragma once

#include <mutex>
#include <string>

#include "dsp.h"

namespace soundgen {

struct SpeechStyle {
    std::string voice = "cmn-latn-pinyin";  // Mandarin, its tones spoken; "en" for English
    std::string variant;                    // espeak-ng's voice variants: "f3", "m3", "croak" ...
    int wordsPerMinute = 150;
    int pitch = 50;  // 0 .. 100
    int range = 50;  // 0 .. 100: how far the pitch moves
};

class Speaker {
  public:
    Speaker();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // The text spoken (UTF-8), without the silence espeak-ng leaves around it.
    Mono Say(const std::string& text, const SpeechStyle& style = {});

  private:
    std::mutex mutex_;  // guards the one engine of the process
    int rate_ = 0;
};

}  // namespace soundgen
