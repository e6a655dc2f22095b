// Spoken words from espeak-ng, as samples at the generator's rate.
//
// espeak-ng carries state from one text to the next and its breathy voices draw on the C
// library's rand(), so what it says depends on what it said before. Each text is therefore
// spoken by a child process of its own, started fresh: the samples depend on the text and the
// style alone, whichever clips are made and in whatever order. A child is forked only while
// the process has one thread: the Speaker belongs to the thread that made it, and the
// generator makes every spoken clip there before its workers start.
#pragma once

#include <string>
#include <thread>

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
    // The text spoken (UTF-8), without the silence espeak-ng leaves around it. Only on the
    // thread that made the Speaker.
    Mono Say(const std::string& text, const SpeechStyle& style = {}) const;

  private:
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace soundgen
