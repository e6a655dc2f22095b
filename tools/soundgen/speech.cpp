/*
 * Speaks each line with espeak-ng in a freshly forked child, which writes its sample rate and then
 * its raw 16-bit samples down a pipe. The parent reads to end of file, checks the child's exit
 * status, converts the samples to our rate and trims the quiet ends.
 */
#include "speech.h"

#include <espeak-ng/speak_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace soundgen {

namespace {
// The synthesis callback appends each block to the vector passed as user data, and returning 0
// lets synthesis go on.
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
    // This scales 16-bit samples to floats, so -32768 becomes -1.0.
    for (std::size_t i = 0; i < in.size(); ++i) x[i] = static_cast<float>(in[i] / 32768.0);
    Mono y = Varispeed(x, static_cast<double>(rate) / kRate);
    // Two cascaded passes cut more steeply than one, with the corner at 0.45 of espeak's rate, for
    // example 9922.5 Hz at 22050 Hz.
    LowPass(y, rate * 0.45, 0.7071);
    LowPass(y, rate * 0.45, 0.7071);
    return y;
}

Mono TrimSilence(const Mono& x) {
    constexpr float kFloor = 0.003f;
    // A sample below kFloor counts as silent, and an all-silent input leaves a == b and an empty
    // result.
    std::size_t a = 0, b = x.size();
    while (a < b && std::fabs(x[a]) < kFloor) ++a;
    while (b > a && std::fabs(x[b - 1]) < kFloor) --b;
    Mono y(x.begin() + static_cast<std::ptrdiff_t>(a), x.begin() + static_cast<std::ptrdiff_t>(b));
    // The fades soften the edges where the cut was made.
    FadeIn(y, 0.005);
    FadeOut(y, 0.02);
    return y;
}
}  // namespace

namespace {
// In the child: speaks the text and writes its rate and samples to `out`.
[[noreturn]] void SpeakInChild(int out, const std::string& text, const SpeechStyle& style) {
    // A fixed seed makes anything in the child that draws on rand() start the same on every call.
    std::srand(1);
    std::vector<short> samples;
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    const std::string voice =
        style.variant.empty() ? style.voice : style.voice + "+" + style.variant;
    // A distinct exit code tells the parent that set-up failed, and Say turns it into an error.
    if (rate <= 0 || espeak_SetVoiceByName(voice.c_str()) != EE_OK) _exit(2);
    espeak_SetSynthCallback(&Collect);
    espeak_SetParameter(espeakRATE, style.wordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, style.pitch, 0);
    espeak_SetParameter(espeakRANGE, style.range, 0);
    // The size counts the terminating NUL, and &samples is the user data that Collect receives.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 &samples);
    espeak_Synchronize();
    // This loops over partial writes, and any failed write ends the child with status 3.
    auto put = [out](const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(out, p, size);
            if (n <= 0) _exit(3);
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    };
    put(&rate, sizeof rate);
    put(samples.data(), samples.size() * sizeof(short));
    _exit(0);
}
}  // namespace

Mono Speaker::Say(const std::string& text, const SpeechStyle& style) const {
    // The speaker may only be used from the thread recorded in owner_.
    if (std::this_thread::get_id() != owner_)
        throw std::logic_error("speech is made on the thread that owns the speaker");
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("no pipe for espeak-ng");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start espeak-ng's process");
    if (child == 0) {
        close(pipe[0]);
        SpeakInChild(pipe[1], text, style);
    }
    // The write end must be closed here so that read returns 0 once the child exits.
    close(pipe[1]);
    std::string bytes;
    char buf[1 << 16];
    for (ssize_t n; (n = read(pipe[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(pipe[0]);
    int status = 0;
    // This reaps the child, retrying if a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The payload needs more than the rate alone: four bytes with no samples throws.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() <= sizeof(int))
        throw std::runtime_error("espeak-ng said nothing for: " + text);
    int rate = 0;
    std::memcpy(&rate, bytes.data(), sizeof rate);
    // Integer division drops a stray odd byte.
    std::vector<short> samples((bytes.size() - sizeof rate) / sizeof(short));
    std::memcpy(samples.data(), bytes.data() + sizeof rate, samples.size() * sizeof(short));
    return TrimSilence(ToOurRate(samples, rate));
}

}  // namespace soundgen
