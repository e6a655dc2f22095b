// Crowds clapping, and things: weapons, bells, weather, machines, sirens, hits.
#include <algorithm>
#include <cmath>

#include "recipes.h"

namespace soundgen {

namespace {

// ---- crowds -------------------------------------------------------------------------------

// One pair of hands: a short noise burst coloured by the hollow between the palms.
Mono Clap(Rng& rng, double centre) {
    Mono x = WhiteNoise(rng, 0.06);
    // Each clap draws its own decay time between 0.025 and 0.05 s, all within the 0.06 s burst, so
    // two claps from the same hands never ring exactly alike.
    Apply(x, Decay(rng.Range(0.025, 0.05), 0.06, 0.0008));
    // The band sits at the clapper's fixed centre, but its width is drawn anew for every clap,
    // between 1.2 and 2.5, so the pitch of the hands stays put while the colour wavers.
    BandPass(x, centre, rng.Range(1.2, 2.5));
    // Removes whatever low energy the band-pass leaves, so a crowd of many clappers does not build
    // up into rumble.
    HighPass(x, 300);
    return x;
}

struct Crowd {
    int clappers;
    double seconds;
    double rate;      // claps a second, on average
    double swell;     // how much louder the middle is than the start
    // Each clapper stops at a time drawn between fadeFrom and seconds, so the crowd thins out over
    // that span instead of stopping together.
    double fadeFrom;  // when the clapping starts to thin out
};

// Every clapper draws from a generator forked from rng with its own index k, not from rng itself,
// so the number of claps one clapper makes does not shift the draws of the next.
Stereo Applause(Rng& rng, const Crowd& c) {
    Stereo out;
    out.resize(Samples(c.seconds));
    for (int k = 0; k < c.clappers; ++k) {
        Rng hands = rng.Fork(static_cast<std::uint64_t>(k));
        const double centre = hands.Range(700, 2400);
        const double rate = c.rate * hands.Range(0.8, 1.25);
        const double pan = hands.Range(-0.9, 0.9);
        const double level = hands.Range(0.4, 1.0);
        // Starts are spread over the first half second so the hands do not all land on the same
        // instant.
        double t = hands.Range(0, 0.5);
        // For LightApplause (fadeFrom 1.4, seconds 2.6) this is a stop between 1.4 and 2.6 s.
        const double stop = c.fadeFrom + hands.Range(0, c.seconds - c.fadeFrom);
        while (t < stop) {
            // The first factor ramps each clapper in over 0.6 s. The second swells to 1 + swell at
            // the middle of the clip. With swell 0.4 and seconds 4.6: at t = 2.3 the shape is 1 ×
            // 1.4 = 1.4; at t = 0.3 it is 0.5 × about 1.08, or about 0.54.
            const double shape =
                std::min(1.0, t / 0.6) * (1 + c.swell * std::sin(kPi * t / c.seconds));
            Mix(out, Clap(hands, centre), t, level * shape, pan);
            // The next clap comes 1/rate later, give or take 15%. At a rate of 4 claps a second
            // the gap falls between 0.2125 and 0.2875 s, which keeps a clapper from sounding
            // mechanical.
            t += (1 / rate) * hands.Range(0.85, 1.15);
        }
    }
    // Resized again so the result is exactly c.seconds long, whatever the last claps added.
    out.resize(Samples(c.seconds));
    return Room(out, {.size = 0.75, .damp = 0.3, .wet = 0.22, .tail = 0.6});
}

// A voice in the crowd: "woo" or "yeah", a buzzy tone through two vowel formants.
Mono Cheer(Rng& rng, double seconds) {
    const double f0 = rng.Range(180, 420);
    // The per-sample pitch curve starts at 0.8 × f0, rises to 1.25 × f0 at 30% of the length and
    // settles at 0.9 × f0. With f0 = 300 that is 240, then 375, then 270 Hz.
    Mono pitch = Line({{0, f0 * 0.8}, {seconds * 0.3, f0 * 1.25}, {seconds, f0 * 0.9}}, seconds);
    // Adds a 5.5 Hz vibrato of ±2% to every sample of the curve before it drives the oscillator.
    for (std::size_t i = 0; i < pitch.size(); ++i)
        pitch[i] = static_cast<float>(pitch[i] * (1 + 0.02 * std::sin(2 * kPi * 5.5 * Seconds(i))));
    Mono buzz = Tone(Wave::Saw, pitch);
    Mono breath = WhiteNoise(rng, seconds);
    Gain(breath, 0.15);
    Mix(buzz, breath, 0);
    // A coin toss picks the vowel: the formant pair 650/1700 Hz for "yeah", 380/900 Hz for "woo".
    const bool yeah = rng.Chance(0.5);
    // Both copies hold the same buzz and breath. Each is filtered to one formant, and the two are
    // summed with the second formant at 0.6.
    Mono a = buzz, b = buzz;
    BandPass(a, yeah ? 650 : 380, 5);
    BandPass(b, yeah ? 1700 : 900, 6);
    Mix(a, b, 0, 0.6);
    // The release is 40% of the cheer's length, so longer cheers trail off longer.
    Apply(a, Adsr(0.08, 0.2, 0.7, seconds * 0.4, seconds));
    return a;
}

Mono Whistle(Rng& rng, double seconds) {
    const double f = rng.Range(2200, 3200);
    // The points are in time order only when seconds is at least 0.35. The one caller passes 0.5
    // to 0.9 s.
    Mono pitch =
        Line({{0, f * 0.9}, {0.15, f * 1.05}, {seconds - 0.2, f}, {seconds, f * 0.8}}, seconds);
    Mono x = Tone(Wave::Sine, pitch);
    Apply(x, Adsr(0.03, 0.05, 0.8, 0.1, seconds));
    return x;
}

Stereo LightApplause(Context& ctx) {
    return Applause(ctx.rng,
                    {.clappers = 7, .seconds = 2.6, .rate = 3.2, .swell = 0.1, .fadeFrom = 1.4});
}

Stereo CheeringApplause(Context& ctx) {
    Stereo out = Applause(
        ctx.rng, {.clappers = 70, .seconds = 4.6, .rate = 4.8, .swell = 0.4, .fadeFrom = 3.2});
    for (int k = 0; k < 26; ++k) {
        // Fork ids start at 100 here and at 200 below. This keeps them apart from ids 0 to 69,
        // which Applause has already used on the same rng for its 70 clappers.
        Rng v = ctx.rng.Fork(100 + static_cast<std::uint64_t>(k));
        // Each cheer lasts 0.6 to 1.4 s and starts between 0.1 and 3.2 s, so even the latest and
        // longest ends at 4.6 s, the crowd's length.
        Mix(out, Cheer(v, v.Range(0.6, 1.4)), v.Range(0.1, 3.2), 0.22, v.Range(-0.8, 0.8));
    }
    for (int k = 0; k < 5; ++k) {
        Rng v = ctx.rng.Fork(200 + static_cast<std::uint64_t>(k));
        // Whistles are mixed at 0.05 against 0.22 for cheers: their bright sine would otherwise
        // stand out over the crowd.
        Mix(out, Whistle(v, v.Range(0.5, 0.9)), v.Range(0.3, 2.8), 0.05, v.Range(-0.7, 0.7));
    }
    return out;
}

Stereo StormingApplause(Context& ctx) {
    Stereo out = Applause(
        ctx.rng, {.clappers = 150, .seconds = 4.8, .rate = 6.5, .swell = 0.6, .fadeFrom = 3.8});
    // Stamping feet under the hands.
    for (double t = 0.5; t < 4.0; t += 0.42) {
        // A pitch falling from 90 to 45 Hz over 0.18 s gives each stamp its body. The loop places
        // nine stamps, from 0.5 s to 3.86 s, 0.42 s apart.
        Mono stomp = Tone(Wave::Sine, Glide(90, 45, 0.18), 0);
        Apply(stomp, Decay(0.12, 0.18, 0.003));
        Mix(out, stomp, t, 0.5);
    }
    return out;
}

// ---- bodies struck ------------------------------------------------------------------------

Stereo Heartbeat(Context& ctx) {
    Mono x;
    // 68 beats a minute gives about 0.882 s a beat. The fifth beat starts at 0.15 + 4 × 0.882,
    // about 3.68 s.
    const double beat = 60.0 / 68;
    for (int k = 0; k < 5; ++k) {
        const double t = 0.15 + k * beat;
        // Each beat is two sounds: the first at 62 Hz and full level, the second 0.17 s later at
        // 54 Hz and 0.7.
        for (auto [at, f, level] : {std::tuple{0.0, 62.0, 1.0}, std::tuple{0.17, 54.0, 0.7}}) {
            // The pitch starts 1.6 times higher and falls to f, so the 62 Hz thump sweeps down
            // from about 99 Hz.
            Mono thump = Tone(Wave::Sine, Glide(f * 1.6, f, 0.16, 0.4));
            Apply(thump, Decay(0.13, 0.2, 0.008));
            Mono knock = WhiteNoise(ctx.rng, 0.05);
            LowPass(knock, 180);
            Apply(knock, Decay(0.03, 0.05, 0.002));
            // The short low-passed noise is mixed 1.5 times louder than the tone and gives each
            // thump its attack.
            Mix(thump, knock, 0, 1.5);
            Mix(x, thump, t + at, level);
        }
    }
    // 4.5 s leaves room for the last beat's second thump: it starts at about 3.85 s and decays
    // over 0.2 s.
    x.resize(Samples(4.5));
    LowPass(x, 400);
    return ToStereo(x);
}

Stereo GongStrike(Context& ctx) {
    std::vector<Mode> modes;
    const double f = 98;
    const double ratios[] = {1.0, 1.52, 2.11, 2.73, 3.32, 4.15, 5.02, 6.1, 7.4, 8.9};
    for (std::size_t i = 0; i < std::size(ratios); ++i)
        modes.push_back(
            {f * ratios[i] * ctx.rng.Range(0.99, 1.01), 4.5 / (1 + 0.3 * i), 1.0 / (1 + 0.5 * i)});
    Mono x = Modal(modes, 4.4, ctx.rng, 0.9);
    // The mallet: a soft thud, and the shimmer that swells after it.
    Mono mallet = WhiteNoise(ctx.rng, 0.08);
    LowPass(mallet, 600);
    Apply(mallet, Decay(0.06, 0.08, 0.002));
    Mix(x, mallet, 0, 0.8);
    Mono shimmer = PinkNoise(ctx.rng, 4.0);
    BandPass(shimmer, 2500, 1.5);
    // The shimmer rises to 0.25 by 0.4 s and then fades to nothing by 4 s. It is mixed in 0.05 s
    // after the strike, so it follows the mallet rather than landing with it.
    Apply(shimmer, Line({{0, 0}, {0.4, 0.25}, {4.0, 0}}, 4.0));
    Mix(x, shimmer, 0.05, 1);
    FadeOut(x, 0.5);
    return Room(x, {.size = 0.7, .damp = 0.4, .wet = 0.25, .tail = 0.5});
}

Stereo TempleBell(Context& ctx) {
    // A large bronze bell's partials: hum, prime, tierce, quint, nominal and above.
    const double f = 196;
    std::vector<Mode> modes;
    for (auto [ratio, t60, amp] :
         {std::tuple{0.5, 5.0, 0.6}, std::tuple{1.0, 4.0, 0.8}, std::tuple{1.19, 3.2, 0.5},
          std::tuple{1.5, 2.6, 0.3}, std::tuple{2.0, 2.4, 0.7}, std::tuple{2.51, 1.6, 0.3},
          std::tuple{2.66, 1.4, 0.25}, std::tuple{3.01, 1.1, 0.2}, std::tuple{4.1, 0.8, 0.15},
          std::tuple{5.4, 0.5, 0.1}})
        modes.push_back({f * ratio, t60, amp});
    // Each mode is written as a frequency ratio to 196 Hz, a decay time and an amplitude. The hum
    // sits an octave below, at 98 Hz, and rings the longest, 5 s.
    Mono x = Modal(modes, 5.0, ctx.rng, 1.2);
    Mono strike = WhiteNoise(ctx.rng, 0.03);
    // The strike is 0.03 s of noise centred on 1800 Hz: a brief clang in front of the slow
    // partials.
    BandPass(strike, 1800, 1);
    Apply(strike, Decay(0.02, 0.03, 0.0005));
    Mix(x, strike, 0, 0.6);
    FadeOut(x, 0.6);
    return Room(x, {.size = 0.85, .damp = 0.3, .wet = 0.3, .tail = 0.4});
}

Stereo GlassSmash(Context& ctx) {
    Mono x;
    Mono thud = WhiteNoise(ctx.rng, 0.25);
    LowPass(thud, 900);
    Apply(thud, Decay(0.15, 0.25, 0.001));
    Mix(x, thud, 0, 1.2);
    Mono crash = WhiteNoise(ctx.rng, 0.8);
    HighPass(crash, 2500);
    Apply(crash, Decay(0.5, 0.8, 0.002));
    Mix(x, crash, 0.005, 0.9);
    // Shards: many small bright pieces ringing, thinning out as they fall and settle.
    for (int k = 0; k < 140; ++k) {
        // Raising a uniform draw to the power 2.2 crowds the shards toward the start. A draw of
        // 0.5 lands at about 0.36 s, and a draw of 0.9 at about 1.28 s, so half the shards fall in
        // the first 0.36 s.
        const double t = 0.01 + 1.6 * std::pow(ctx.rng.Uniform(), 2.2);
        std::vector<Mode> piece;
        const double f = ctx.rng.Range(2500, 9000);
        for (double r : {1.0, 1.47, 2.09})
            piece.push_back({f * r, ctx.rng.Range(0.05, 0.25), 1 / r});
        Mono ping = Modal(piece, 0.3, ctx.rng);
        // The factor 1.4 − t/1.8 makes later shards quieter: about 1.39 at 0.01 s and about 0.51
        // at 1.61 s.
        Mix(x, ping, t, ctx.rng.Range(0.05, 0.25) * (1.4 - t / 1.8));
    }
    x.resize(Samples(2.2));
    return Room(x, {.size = 0.5, .damp = 0.4, .wet = 0.15, .tail = 0.3});
}

// ---- weapons ------------------------------------------------------------------------------

// One shot: the crack of the muzzle, the boom of the gas and a body of noise.
Mono Shot(Rng& rng, double size) {
    // size scales the shot. At 1.0 (rifle) it is 0.65 s long; at 0.35 (pistol) it is 0.455 s.
    const double len = 0.35 + 0.3 * size;
    Mono crack = WhiteNoise(rng, len);
    Apply(crack, Decay(0.04 + 0.05 * size, len, 0.0003));
    Mono body = WhiteNoise(rng, len);
    // Smaller guns are brighter. The cutoff is 1200 Hz at size 1 and 2175 Hz at size 0.35.
    LowPass(body, 1200 + 1500 * (1 - size));
    Apply(body, Decay(0.12 + 0.25 * size, len, 0.001));
    // The boom falls from 120 + 40 × (1 − size) Hz down to 40 Hz: from 120 Hz for the rifle, from
    // 146 Hz for the pistol.
    Mono boom = Tone(Wave::Sine, Glide(120 + 40 * (1 - size), 40, len, 0.3));
    Apply(boom, Decay(0.2 + 0.2 * size, len, 0.001));
    Mix(crack, body, 0, 1.4);
    // The boom's level rises with size: 1.5 for the rifle, 0.72 for the pistol.
    Mix(crack, boom, 0, 1.2 * size + 0.3);
    // Saturation is applied after the three layers are summed, so it shapes them together.
    Saturate(crack, 2.5);
    return crack;
}

Stereo RifleShot(Context& ctx) {
    Mono x = Shot(ctx.rng, 1.0);
    // The copy is taken before any echo is mixed in, so both reflections are of the dry shot alone
    // and neither repeats the other.
    Mono echo = x;
    LowPass(echo, 1500);
    Mix(x, echo, 0.32, 0.3);
    Mix(x, echo, 0.71, 0.12);
    x.resize(Samples(2.0));
    return Room(x, {.size = 0.8, .damp = 0.5, .wet = 0.2, .tail = 0.5});
}

Stereo PistolShots(Context& ctx) {
    Mono x;
    for (double t : {0.05, 0.62, 0.98}) {
        // A high-pass at 200 Hz takes the low boom out of the pistol's shots.
        Mono s = Shot(ctx.rng, 0.35);
        HighPass(s, 200);
        Mix(x, s, t, 1);
    }
    x.resize(Samples(2.0));
    return Room(x, {.size = 0.55, .damp = 0.5, .wet = 0.18, .tail = 0.5});
}

// A small steel part striking another: bright short partials.
Mono Click(Rng& rng, double f, double t60) {
    std::vector<Mode> modes;
    // Higher partials are quieter (1/r) and shorter (t60/r). With t60 = 0.12 the fourth partial
    // dies in about 0.033 s.
    for (double r : {1.0, 1.73, 2.41, 3.6}) modes.push_back({f * r, t60 / r, 1 / r});
    // The render runs 0.05 s past t60, so the lowest partial has time to ring out.
    Mono x = Modal(modes, t60 + 0.05, rng);
    Mono tick = WhiteNoise(rng, 0.01);
    HighPass(tick, 3000);
    Mix(x, tick, 0, 1.5);
    return x;
}

Stereo GunCocking(Context& ctx) {
    Mono x;
    // The slide pulled back: a scrape, then a stop; let go: it slams home.
    Mono scrape = WhiteNoise(ctx.rng, 0.09);
    BandPass(scrape, 3500, 2);
    Apply(scrape, Line({{0, 0}, {0.02, 1}, {0.09, 0.3}}, 0.09));
    // The order of events: a click when the slide starts (0.05 s), the scrape (0.06 to 0.15 s), a
    // click as it stops (0.16 s), then a louder, lower click with a thump as it slams home (0.45
    // s).
    Mix(x, Click(ctx.rng, 2400, 0.08), 0.05, 0.8);
    Mix(x, scrape, 0.06, 0.5);
    Mix(x, Click(ctx.rng, 1800, 0.12), 0.16, 1.0);
    Mix(x, Click(ctx.rng, 1500, 0.15), 0.45, 1.2);
    Mono thump = WhiteNoise(ctx.rng, 0.05);
    LowPass(thump, 500);
    Apply(thump, Decay(0.04, 0.05, 0.001));
    Mix(x, thump, 0.45, 0.8);
    x.resize(Samples(1.1));
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.1, .tail = 0.2});
}

Stereo MachineGun(Context& ctx) {
    Stereo out;
    // At 11.5 shots a second the 30th shot fires at about 0.05 + 29/11.5, or 2.57 s. Each shot
    // starts up to 4 ms early or late, so the burst is not perfectly regular.
    const double rate = 11.5;
    const int shots = 30;
    for (int k = 0; k < shots; ++k) {
        const double t = 0.05 + k / rate + ctx.rng.Range(-0.004, 0.004);
        Mono s = Shot(ctx.rng, 0.6);
        Mix(out, s, t, ctx.rng.Range(0.8, 1.0), ctx.rng.Range(-0.1, 0.1));
        // Spent cases ringing on the ground.
        if (k % 2 == 0) {
            Mono shell = Click(ctx.rng, ctx.rng.Range(4000, 6500), 0.12);
            Mix(out, shell, t + ctx.rng.Range(0.3, 0.5), 0.08, ctx.rng.Range(-0.6, 0.6));
        }
    }
    out.resize(Samples(3.6));
    return Room(out, {.size = 0.7, .damp = 0.5, .wet = 0.18, .tail = 0.5});
}

Mono Swish(Rng& rng, double seconds) {
    Mono x = WhiteNoise(rng, seconds);
    // A band-pass sweeps up from 600 to 3500 Hz at 60% of the length, then back to 1500 Hz. The
    // loudness peaks at the same 60% point, so the swish is brightest where it is loudest.
    Sweep(x, Line({{0, 600}, {seconds * 0.6, 3500}, {seconds, 1500}}, seconds), 3, SvfMode::Band);
    Apply(x, Line({{0, 0}, {seconds * 0.6, 1}, {seconds, 0}}, seconds));
    return x;
}

Mono BladeClash(Rng& rng) {
    std::vector<Mode> modes;
    const double f = rng.Range(1900, 2800);
    for (double r : {1.0, 1.37, 2.03, 2.71, 3.52, 4.6})
        modes.push_back({f * r * rng.Range(0.98, 1.02), rng.Range(0.3, 0.9) / std::sqrt(r), 1 / r});
    Mono x = Modal(modes, 0.9, rng, 3);
    Mono hit = WhiteNoise(rng, 0.02);
    HighPass(hit, 2000);
    Mix(x, hit, 0, 1.2);
    return x;
}

Stereo SwordFight(Context& ctx) {
    Stereo out;
    double t = 0.05;
    // Each of the nine exchanges is a swish, then a clash 0.15 s later on the same side. With a
    // chance of 0.4, a second, quieter clash follows at 0.28 s from the mirrored side.
    for (int k = 0; k < 9; ++k) {
        const double pan = ctx.rng.Range(-0.6, 0.6);
        Mix(out, Swish(ctx.rng, 0.16), t, 0.5, pan);
        Mix(out, BladeClash(ctx.rng), t + 0.15, ctx.rng.Range(0.6, 1.0), pan);
        if (ctx.rng.Chance(0.4)) Mix(out, BladeClash(ctx.rng), t + 0.28, 0.5, -pan);
        // Gaps of 0.25 to 0.5 s put the ninth exchange somewhere between 2.05 and 4.05 s.
        t += ctx.rng.Range(0.25, 0.5);
    }
    out.resize(Samples(4.2));
    return Room(out, {.size = 0.6, .damp = 0.4, .wet = 0.2, .tail = 0.5});
}

Stereo Punches(Context& ctx) {
    Mono x;
    for (double t : {0.05, 0.5, 0.8}) {
        Mono whoosh = Swish(ctx.rng, 0.12);
        Mix(x, whoosh, t - 0.1, 0.3);
        // Each punch is a sine falling from 160 to 60 Hz for weight, plus a band of noise around
        // 1200 Hz for the slap. The two are saturated together.
        Mono body = Tone(Wave::Sine, Glide(160, 60, 0.2, 0.5));
        Apply(body, Decay(0.12, 0.2, 0.001));
        Mono slap = WhiteNoise(ctx.rng, 0.08);
        BandPass(slap, 1200, 0.8);
        Apply(slap, Decay(0.05, 0.08, 0.0005));
        Mix(body, slap, 0, 1.3);
        Saturate(body, 2);
        Mix(x, body, t, 1);
    }
    x.resize(Samples(1.4));
    return Room(x, {.size = 0.3, .damp = 0.6, .wet = 0.1, .tail = 0.2});
}

// Radio chirp, a burst of rifle fire, a grenade bouncing and going off.
Stereo ShooterRound(Context& ctx) {
    Stereo out;
    // Two 80 ms square beeps, 0.12 s apart, low-passed at 3000 Hz, stand for the radio chirp.
    for (double t : {0.0, 0.12}) {
        Mono beep = Tone(Wave::Square, 1400, 0.08);
        LowPass(beep, 3000);
        Apply(beep, Adsr(0.005, 0.01, 0.8, 0.01, 0.08));
        Mix(out, beep, t, 0.25);
    }
    // Two bursts of three shots, 0.09 s apart: the first at 0.45 s, panned left; the second at 1.1
    // s, panned right.
    for (int k = 0; k < 3; ++k) Mix(out, Shot(ctx.rng, 0.7), 0.45 + k * 0.09, 0.9, -0.3);
    for (int k = 0; k < 3; ++k) Mix(out, Shot(ctx.rng, 0.7), 1.1 + k * 0.09, 0.8, 0.4);
    double t = 1.7;
    // The grenade's bounces rise in pitch (900 to 1350 Hz), fall in level (0.5/(1+k)) and come
    // closer together. The clicks land at 1.7, 1.92, about 2.07 and about 2.18 s.
    for (int k = 0; k < 4; ++k) {
        Mix(out, Click(ctx.rng, 900 + 150 * k, 0.06), t, 0.5 / (1 + k), 0.2);
        t += 0.22 / (1 + 0.5 * k);
    }
    // The blast goes off at 2.6 s. Its 1.8 s of brown noise and falling boom end by 4.4 s, inside
    // the 4.6 s length.
    Mono blast = BrownNoise(ctx.rng, 1.8);
    Apply(blast, Decay(1.0, 1.8, 0.004));
    Mono boom = Tone(Wave::Sine, Glide(70, 28, 1.2, 0.5));
    Apply(boom, Decay(0.8, 1.2, 0.002));
    Mix(blast, boom, 0, 1.5);
    Saturate(blast, 2);
    Mix(out, blast, 2.6, 1.4);
    out.resize(Samples(4.6));
    return Room(out, {.size = 0.7, .damp = 0.5, .wet = 0.15, .tail = 0.5});
}

// ---- weather ------------------------------------------------------------------------------

Stereo Wind(Context& ctx) {
    const double s = 8.0;
    Stereo out;
    for (int side = 0; side < 2; ++side) {
        // Each channel forks its own generator (ids 0 and 1), so left and right gust differently
        // and the wind sounds wide.
        Rng r = ctx.rng.Fork(static_cast<std::uint64_t>(side));
        Mono x = PinkNoise(r, s);
        // Gusts: a slow wandering centre and level.
        std::vector<Point> centre, level;
        // Breakpoints come every 0.6 to 1.3 s and run to s + 1, so the gust curves always reach
        // past the end of the 8 s clip.
        for (double t = 0; t <= s + 1; t += r.Range(0.6, 1.3)) {
            centre.push_back({t, r.Range(300, 1100)});
            level.push_back({t, r.Range(0.25, 1.0)});
        }
        Sweep(x, Line(centre, s), 6, SvfMode::Band);
        Apply(x, Line(level, s));
        Mono rumble = BrownNoise(r, s);
        LowPass(rumble, 150);
        Mix(x, rumble, 0, 0.5);
        FadeIn(x, 1.0);
        FadeOut(x, 1.5);
        (side == 0 ? out.l : out.r) = x;
    }
    return out;
}

Stereo Waves(Context& ctx) {
    const double s = 9.5;
    Stereo out;
    out.resize(Samples(s));
    for (double t0 : {0.0, 4.2}) {
        const double len = 5.3;
        for (int side = 0; side < 2; ++side) {
            // The ids 0, 1, 42 and 43 give each of the two waves, on each side, a stream of its
            // own.
            Rng r = ctx.rng.Fork(static_cast<std::uint64_t>(t0 * 10 + side));
            Mono surge = PinkNoise(r, len);
            // The surge brightens toward 6000 Hz at 2.2 s, where the wave breaks, then darkens to
            // 800 Hz as it runs out.
            Sweep(surge, Line({{0, 300}, {1.8, 2500}, {2.2, 6000}, {len, 800}}, len), 0.7);
            Apply(surge, Line({{0, 0}, {1.9, 0.6}, {2.2, 1.0}, {3.2, 0.45}, {len, 0}}, len));
            Mono fizz = WhiteNoise(r, len);
            HighPass(fizz, 4000);
            // The fizz only starts at 2.2 s: foam after the break, never before it.
            Apply(fizz, Line({{0, 0}, {2.2, 0}, {2.5, 0.25}, {len, 0}}, len));
            Mix(surge, fizz, 0, 1);
            // The right channel is 0.1 s late, which widens the wave.
            Mix(side == 0 ? out.l : out.r, surge, t0 + 0.1 * side, 1);
        }
    }
    // The right channel of the second wave runs to 4.2 + 0.1 + 5.3, or 9.6 s. Resizing sets the
    // clip back to exactly 9.5 s.
    out.resize(Samples(s));
    Mono bed = BrownNoise(ctx.rng, s);
    LowPass(bed, 300);
    Mix(out, bed, 0, 0.3);
    FadeIn(out, 0.6);
    FadeOut(out, 1.2);
    return out;
}

Stereo Rain(Context& ctx) {
    const double s = 8.0;
    Stereo out;
    out.resize(Samples(s));
    Mono hiss = PinkNoise(ctx.rng, s);
    HighPass(hiss, 1500);
    LowPass(hiss, 9000);
    Mix(out, hiss, 0, 0.35);
    // Drops: each a tiny click ringing at its own pitch.
    for (int k = 0; k < 2600; ++k) {
        // Start times stop 0.05 s short of the end, so every 0.02 s drop begins well inside the
        // clip.
        const double t = ctx.rng.Range(0, s - 0.05);
        Mono drop = WhiteNoise(ctx.rng, 0.02);
        BandPass(drop, ctx.rng.Range(1500, 7000), ctx.rng.Range(2, 8));
        Apply(drop, Decay(ctx.rng.Range(0.005, 0.015), 0.02, 0.0003));
        Mix(out, drop, t, ctx.rng.Range(0.2, 1.0), ctx.rng.Range(-1, 1));
    }
    out.resize(Samples(s));
    FadeIn(out, 1.0);
    FadeOut(out, 1.5);
    return out;
}

// ---- machines and signals -----------------------------------------------------------------

Stereo Helicopter(Context& ctx) {
    const double s = 7.0;
    const double blade = 15.5;  // rotor thumps a second
    Mono x = WhiteNoise(ctx.rng, s);
    LowPass(x, 700);
    Mono chop(x.size());
    for (std::size_t i = 0; i < chop.size(); ++i) {
        // ph is the position within one rotor period of 1/15.5 s, about 64.5 ms, running from 0 to
        // 1.
        const double ph = std::fmod(Seconds(i) * blade, 1.0);
        // The envelope is 1.1 at the start of each period and falls toward 0.1 by its end (e⁻⁹ is
        // about 0.0001). This gives a sharp thump, then near quiet.
        chop[i] = static_cast<float>(std::exp(-ph * 9) * 1.0 + 0.1);
    }
    Apply(x, chop);
    // A constant 62 Hz sine (4 × 15.5), shaped by the same envelope, adds weight to every thump.
    Mono thump = Tone(Wave::Sine, Mono(x.size(), static_cast<float>(blade * 4)));
    Apply(thump, chop);
    Mix(x, thump, 0, 0.4);
    Mono turbine = Tone(Wave::Saw, Line({{0, 1800}, {3.5, 1900}, {s, 1700}}, s));
    BandPass(turbine, 1900, 8);
    Mix(x, turbine, 0, 0.05);
    // Flies over: louder and brighter in the middle, from left to right.
    Apply(x, Line({{0, 0.15}, {3.5, 1.0}, {s, 0.12}}, s));
    Stereo out;
    out.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The pan runs from −1 at 0 s to +1 at 7 s.
        const double pan = (Seconds(i) / s) * 2 - 1;
        // Constant-power panning: at the start a = 0, all left; at 3.5 s both gains are cos(π/4),
        // about 0.707; at the end, all right.
        const double a = (pan + 1) * kPi / 4;
        // Multiplying by 1.4 brings the centre gain of 0.707 back to about 0.99.
        out.l[i] = static_cast<float>(x[i] * std::cos(a) * 1.4);
        out.r[i] = static_cast<float>(x[i] * std::sin(a) * 1.4);
    }
    FadeIn(out, 0.8);
    FadeOut(out, 1.0);
    return out;
}

// A siren's voice: a rich tone (square and saw) through a horn's resonance.
Mono Siren(const Mono& pitch) {
    Mono x = Tone(Wave::Square, pitch);
    Mono saw = Tone(Wave::Saw, pitch);
    Mix(x, saw, 0, 0.5);
    // Peak boosts the tone around 1500 Hz for the horn's resonance; the low-pass at 4500 Hz then
    // tames the square's upper harmonics.
    Peak(x, 1500, 1.5, 6);
    LowPass(x, 4500);
    return x;
}

Stereo PoliceSiren(Context& ctx) {
    (void)ctx;
    const double s = 7.5;
    // Two slow wails, then the quick yelp.
    std::vector<Point> p;
    double t = 0;
    // Each wail rises from 600 to 1350 Hz in 1.4 s and falls to 650 Hz by 2.6 s. After two wails t
    // is 5.2.
    for (int k = 0; k < 2; ++k) {
        p.push_back({t, 600});
        p.push_back({t + 1.4, 1350});
        p.push_back({t + 2.6, 650});
        t += 2.6;
    }
    // From 5.2 s, yelps every 0.22 s: up from 700 to 1400 Hz in 0.2 s, then back in the last 0.02
    // s. That makes eleven yelps.
    for (; t < s; t += 0.22) {
        p.push_back({t, 700});
        p.push_back({t + 0.2, 1400});
    }
    Mono x = Siren(Line(p, s));
    FadeIn(x, 0.2);
    FadeOut(x, 0.4);
    return Room(x, {.size = 0.6, .damp = 0.4, .wet = 0.2, .tail = 0.5});
}

Stereo Ambulance(Context& ctx) {
    (void)ctx;
    const double s = 7.5;
    std::vector<Point> p;
    // A 1.2 s two-tone cycle: 960 Hz held for 0.58 s, a 0.02 s glide, 770 Hz held, then a glide
    // back.
    for (double t = 0; t < s; t += 1.2) {
        p.push_back({t, 960});
        p.push_back({t + 0.58, 960});
        p.push_back({t + 0.6, 770});
        p.push_back({t + 1.18, 770});
    }
    // Coming near and going: a little higher, then lower (Doppler), louder in the middle.
    Mono pitch = Line(p, s);
    // The pitch is multiplied by 1.03 on approach and by 0.965 after passing, so 960 Hz goes from
    // about 989 to about 926 Hz. The drop happens between 3.6 and 4.2 s.
    Mono bend = Line({{0, 1.03}, {3.6, 1.02}, {4.2, 0.97}, {s, 0.965}}, s);
    Apply(pitch, bend);
    Mono x = Tone(Wave::Triangle, pitch);
    Mono edge = Tone(Wave::Square, pitch);
    LowPass(edge, 2500);
    Mix(x, edge, 0, 0.35);
    // The loudness peaks at 3.9 s, inside the pitch drop.
    Apply(x, Line({{0, 0.3}, {3.9, 1.0}, {s, 0.25}}, s));
    FadeIn(x, 0.1);
    FadeOut(x, 0.5);
    return Room(x, {.size = 0.6, .damp = 0.4, .wet = 0.2, .tail = 0.5});
}

Stereo DrumRoll(Context& ctx) {
    Mono x;
    const double roll = 4.2;
    // A snare roll growing louder, then a cymbal and a bass drum.
    for (double t = 0.02; t < roll; t += 1.0 / 26) {
        Mono hit = WhiteNoise(ctx.rng, 0.08);
        BandPass(hit, 3500, 0.8);
        Mono skin = Tone(Wave::Sine, Glide(240, 190, 0.08));
        Mix(hit, skin, 0, 0.5);
        Apply(hit, Decay(0.06, 0.08, 0.001));
        // The level grows as 0.15 + 0.85 × (t/roll)^1.6: 0.15 at the start, about 0.43 halfway,
        // 1.0 at the end. Each hit is also scaled by a random 0.8 to 1.0 and shifted by up to 4
        // ms.
        Mix(x, hit, t + ctx.rng.Range(-0.004, 0.004),
            (0.15 + 0.85 * std::pow(t / roll, 1.6)) * ctx.rng.Range(0.8, 1.0));
    }
    Mono kick = Tone(Wave::Sine, Glide(120, 45, 0.5, 0.4));
    Apply(kick, Decay(0.45, 0.5, 0.002));
    Mix(x, kick, roll, 1.6);
    Mono crash = WhiteNoise(ctx.rng, 2.2);
    HighPass(crash, 4000);
    // Three long modes, about 3.1, 4.5 and 5.9 kHz, give the crash a ring beneath its noise.
    Mono ring = Modal({{3100, 2, 0.2}, {4470, 1.8, 0.15}, {5930, 1.5, 0.1}}, 2.2, ctx.rng);
    Mix(crash, ring, 0, 1);
    Apply(crash, Decay(1.9, 2.2, 0.002));
    Mix(x, crash, roll, 0.9);
    // 2.3 s after the roll leaves room for the 2.2 s crash that starts there.
    x.resize(Samples(roll + 2.3));
    FadeOut(x, 0.4);
    return Room(x, {.size = 0.6, .damp = 0.4, .wet = 0.18, .tail = 0.3});
}

Stereo PhoneRing(Context& ctx) {
    // An old telephone: a clapper between two bells, twenty strikes a second.
    Mono x;
    for (double start : {0.05, 2.55}) {
        // Each ring is 32 strikes, from t = 0 to 1.55 s, and each strike rings for 0.6 s over the
        // ones after it.
        for (double t = 0; t < 1.6; t += 0.05) {
            std::vector<Mode> bell{
                {1160, 0.5, 1}, {1480, 0.45, 0.8}, {2890, 0.2, 0.3}, {4210, 0.1, 0.2}};
            Mono strike = Modal(bell, 0.6, ctx.rng);  // each strike rings out
            Mix(x, strike, start + t, 0.4);
        }
    }
    x.resize(Samples(4.6));
    FadeOut(x, 0.3);
    return Room(x, {.size = 0.3, .damp = 0.5, .wet = 0.12, .tail = 0.2});
}

// A turntable scratch: a short stab pushed back and forth under the hand.
Stereo Scratch(Context& ctx) {
    Mono stab;
    // MIDI 57, 60, 64 and 69 make an A minor chord (A3, C4, E4, A4), held for 1.2 s as the
    // material under the needle.
    for (double note : {57.0, 60.0, 64.0, 69.0})
        Mix(stab, Tone(Wave::Saw, MidiHz(note), 1.2), 0, 0.3);
    Mono noise = PinkNoise(ctx.rng, 1.2);
    Mix(stab, noise, 0, 0.3);
    LowPass(stab, 3000);
    // Where the record is under the needle, moment by moment.
    std::vector<Point> where;
    // pos is how far into the stab the needle sits, in seconds. Even steps push it forward by 0.15
    // to 0.35 s, and odd steps pull it back by 0.15 to 0.3 s.
    double t = 0, pos = 0.1;
    for (int k = 0; k < 12; ++k) {
        const double dur = ctx.rng.Range(0.1, 0.22);
        where.push_back({t, pos});
        pos = (k % 2 == 0) ? pos + ctx.rng.Range(0.15, 0.35) : pos - ctx.rng.Range(0.15, 0.3);
        // The clamp keeps the needle between 0.05 and 1.1 s, inside the 1.2 s stab.
        pos = std::clamp(pos, 0.05, 1.1);
        t += dur;
    }
    where.push_back({t, pos});
    // Twelve moves of 0.1 to 0.22 s each make the scratch 1.2 to 2.64 s long.
    const Mono path = Line(where, t);
    Mono x(path.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double p = path[i] * kRate;
        const auto k =
            static_cast<std::size_t>(std::clamp(p, 0.0, static_cast<double>(stab.size() - 2)));
        // speed is seconds of record passed per second of output. Pushing 0.25 s of record in 0.16
        // s gives about 1.56.
        const double speed = i > 0 ? std::fabs(path[i] - path[i - 1]) * kRate : 0;
        // The level is 1.5 × speed, capped at 1. The sound fades as the hand slows at each turn
        // and is silent at the first sample, where speed is 0.
        x[i] = static_cast<float>(stab[k] * std::min(1.0, speed * 1.5));
    }
    return Room(x, {.size = 0.2, .damp = 0.5, .wet = 0.08, .tail = 0.2});
}

}  // namespace

std::vector<Recipe> CrowdRecipes() {
    // Each entry pairs an output file name with its generator, its length class, its source and a
    // short description.
    return {
        {"轻微掌声.mp3", LightApplause, Length::Effect, Source::Synthesis, StandIn::No,
         "a few people clapping politely"},
        {"欢呼掌声.mp3", CheeringApplause, Length::Effect, Source::Synthesis, StandIn::No,
         "applause with cheers and whistles"},
        {"激烈掌声.mp3", StormingApplause, Length::Effect, Source::Synthesis, StandIn::No,
         "a big hall applauding hard, feet stamping"},
    };
}

std::vector<Recipe> ThingRecipes() {
    // Every generator named here takes the shared Context and returns a Stereo clip.
    return {
        {"心跳声.mp3", Heartbeat, Length::Effect, Source::Synthesis, StandIn::No,
         "a heartbeat, lub-dub"},
        {"敲锣声音.mp3", GongStrike, Length::Effect, Source::Synthesis, StandIn::No,
         "a gong struck once"},
        {"敲钟声.mp3", TempleBell, Length::Effect, Source::Synthesis, StandIn::No,
         "a large bronze bell"},
        {"砸玻璃声音.mp3", GlassSmash, Length::Effect, Source::Synthesis, StandIn::No,
         "a window smashed, shards falling"},
        {"给枪上膛.mp3", GunCocking, Length::Effect, Source::Synthesis, StandIn::No,
         "a gun's slide racked"},
        {"开枪.mp3", RifleShot, Length::Effect, Source::Synthesis, StandIn::No,
         "one rifle shot, echoing"},
        {"手枪声音.mp3", PistolShots, Length::Effect, Source::Synthesis, StandIn::No,
         "three pistol shots"},
        {"机枪扫射.mp3", MachineGun, Length::Effect, Source::Synthesis, StandIn::No,
         "a machine gun burst, cases falling"},
        {"群斗剑击.mp3", SwordFight, Length::Effect, Source::Synthesis, StandIn::No,
         "swords clashing in a fight"},
        {"打人音效.mp3", Punches, Length::Effect, Source::Synthesis, StandIn::No,
         "punches landing"},
        {"Cs 音效.mp3", ShooterRound, Length::Effect, Source::Synthesis, StandIn::Yes,
         "a shooter game's radio beep, rifle bursts, a grenade"},
        {"刮风音效.mp3", Wind, Length::Long, Source::Synthesis, StandIn::No, "gusting wind"},
        {"海浪声音.mp3", Waves, Length::Long, Source::Synthesis, StandIn::No,
         "waves breaking on a shore"},
        {"下雨音效.mp3", Rain, Length::Long, Source::Synthesis, StandIn::No, "steady rain"},
        {"直升飞机.mp3", Helicopter, Length::Long, Source::Synthesis, StandIn::No,
         "a helicopter flying over"},
        {"警笛音效.mp3", PoliceSiren, Length::Long, Source::Synthesis, StandIn::No,
         "a police siren, wail and yelp"},
        {"救护车.mp3", Ambulance, Length::Long, Source::Synthesis, StandIn::No,
         "an ambulance's two-tone siren passing"},
        {"鼓声.mp3", DrumRoll, Length::Long, Source::Synthesis, StandIn::No,
         "a drum roll and a cymbal crash"},
        {"电话铃声.mp3", PhoneRing, Length::Effect, Source::Synthesis, StandIn::No,
         "an old telephone ringing twice"},
        {"搓碟.mp3", Scratch, Length::Effect, Source::Synthesis, StandIn::No,
         "a DJ scratching a record"},
    };
}

}  // namespace soundgen
