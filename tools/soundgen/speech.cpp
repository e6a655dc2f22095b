#include "speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace soundgen {

namespace {
int Collect(short* wav, int count, espeak_EVENT* events) {
    // Every event of the list, its terminator too, carries the text's user data.
    if (events == nullptr || events->user_data == nullptr || wav == nullptr || count <= 0) return 0;
    auto* out = static_cast<std::vector<short>*>(events->user_data);
    out->insert(out->end(), wav, wav + count);
    return 0;
}

// From espeak-ng's rate to ours: band-limited by a low-pass, then interpolated.
Mono ToOurRate(const std::vector<short>& in, int rate) {
    Mono x(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) x[i] = static_cast<float>(in[i] / 32768.0);
    Mono y = Varispeed(x, static_cast<double>(rate) / kRate);
    LowPass(y, rate * 0.45, 0.7071);
    LowPass(y, rate * 0.45, 0.7071);
    return y;
}

Mono TrimSilence(const Mono& x) {
    constexpr float kFloor = 0.003f;
    std::size_t a = 0, b = x.size();
    while (a < b && std::fabs(x[a]) < kFloor) ++a;
    while (b > a && std::fabs(x[b - 1]) < kFloor) --b;
    Mono y(x.begin() + static_cast<std::ptrdiff_t>(a), x.begin() + static_cast<std::ptrdiff_t>(b));
    FadeIn(y, 0.005);
    FadeOut(y, 0.02);
    return y;
}
}  // namespace

Speaker::Speaker() {
    rate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate_ <= 0) throw std::runtime_error("espeak-ng could not start");
    espeak_SetSynthCallback(&Collect);
}

Speaker::~Speaker() { espeak_Terminate(); }

Mono Speaker::Say(const std::string& text, const SpeechStyle& style) {
    const std::lock_guard lock(mutex_);
    const std::string voice =
        style.variant.empty() ? style.voice : style.voice + "+" + style.variant;
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        throw std::runtime_error("espeak-ng has no voice " + voice);
    espeak_SetParameter(espeakRATE, style.wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, style.pitch, 0);
    espeak_SetParameter(espeakRANGE, style.range, 0);
    std::vector<short> samples;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 &samples);
    espeak_Synchronize();
    if (samples.empty()) throw std::runtime_error("espeak-ng said nothing for: " + text);
    return TrimSilence(ToOurRate(samples, rate_));
}

}  // namespace soundgen
