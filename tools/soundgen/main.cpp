// Makes the board's default clips.
//   quellon_soundgen <folder>                 every clip, as MP3, and CREDITS.txt
//   quellon_soundgen <folder> --only <clip>.. those clips alone, each also as a WAV before
//                                             mastering (to look at and listen to), and a
//                                             spoken one's voice and bed apart, at the same scale
//   quellon_soundgen --table                  the README's table of the clips
// The same sources give the same bytes; a clip whose bytes are already there is not rewritten.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/ui/layout.h"
#include "master.h"
#include "recipes.h"

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

// Goes through std::u8string so the clip name's bytes are read as UTF-8 rather than in the local
// narrow encoding. The clip names hold non-ASCII characters, and the cleanup at the end of main
// compares u8string file names against the same UTF-8 keys.
fs::path PathOf(const fs::path& folder, std::string_view clip) {
    return folder / fs::path(std::u8string(clip.begin(), clip.end()));
}

// Reads the whole file as raw bytes. It only feeds the byte comparison in WriteIfChanged, so a
// file whose contents differ, or can't be read in full, is simply rewritten.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside, then renamed over: a stopped build leaves no torn clip.
void WriteIfChanged(const fs::path& p, const std::string& bytes) {
    // An identical file is left alone, timestamp included, so a rerun that changes nothing touches
    // no clip. The temporary name is the full name plus ".part" (for example "a.mp3.part"), which
    // the cleanup at the end of a full run deletes if a stopped run left one.
    if (fs::exists(p) && Read(p) == bytes) return;
    fs::path tmp = p;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();  // a failed last flush shows here, before the rename
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    // fs::rename replaces an existing target and throws on failure; inside a worker, make catches
    // that and marks the run failed.
    fs::rename(tmp, p);
}

// Scaled by `scale`: the recipes' own level is anything.
void WriteWav(const fs::path& p, const Stereo& x, double scale) {
    std::string b;
    auto u32 = [&b](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&b](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    const auto n = static_cast<std::uint32_t>(x.size());
    // Each frame takes 4 bytes (two channels of 16 bits), and the RIFF size is 36 plus the data.
    // So 1000 frames give a 4000-byte data chunk and a RIFF size of 4036.
    b += "RIFF";
    u32(36 + n * 4);
    b += "WAVEfmt ";
    // The fmt fields in order: chunk size 16, format 1 (PCM), 2 channels, the rate, a byte rate of
    // rate × 4, block align 4, and 16 bits per sample.
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    b += "data";
    u32(n * 4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (float v : {x.l[i], x.r[i]}) {
            // Scaling comes first and the clamp after it, so a loud sample saturates instead of
            // wrapping. The cast truncates toward zero: 0.5 becomes 16383 and −1 becomes −32767,
            // never −32768.
            const auto s = static_cast<std::int16_t>(std::clamp(v * scale, -1.0, 1.0) * 32767);
            u16(static_cast<std::uint16_t>(s));
        }
    }
    WriteIfChanged(p, b);
}

// This is the wording for CREDITS.txt; Table prints its own shorter wording.
std::string SourceText(Source s) {
    return s == Source::Speech ? "our own synthesis, with speech by espeak-ng"
                               : "our own synthesis";
}

// The README's table: the clips group by group, each as its button sits (row by row), with
// what it sounds like.
int Table(const std::vector<Recipe>& recipes) {
    using quellon::ui::Control;
    // There is one section per group frame, in the order Controls lists them. For each frame the
    // whole control list is scanned again for the effect buttons GroupOf assigns to it, so a
    // button with no group appears in no section.
    for (const Control& frame : quellon::ui::Controls()) {
        if (frame.kind != quellon::ui::Kind::GroupFrame) continue;
        std::vector<const Control*> buttons;
        for (const Control& c : quellon::ui::Controls())
            if (quellon::ui::IsEffectButton(c) && quellon::ui::GroupOf(c) == &frame)
                buttons.push_back(&c);
        // Sorting by (top, left) reads the buttons row by row, left to right within a row:
        // (10,200) comes after (10,50) and before (40,0).
        std::sort(buttons.begin(), buttons.end(), [](const Control* a, const Control* b) {
            return std::pair(a->rect.top, a->rect.left) < std::pair(b->rect.top, b->rect.left);
        });
        std::cout << "\n**" << frame.caption
                  << "**\n\n| Clip | What you hear | Made by |\n|---|---|---|\n";
        for (const Control* c : buttons) {
            const std::string clip = quellon::ui::ClipFileName(*c);
            // This is a linear search by file name. A button with no matching recipe gets no row
            // and no complaint, because the one-recipe-per-button check lives only in main's full
            // build.
            for (const Recipe& r : recipes) {
                if (r.clip != clip) continue;
                std::cout << "| `" << clip << "`";
                // The caption is added only when the file name is not simply the caption plus
                // ".mp3".
                if (std::string(c->caption) + ".mp3" != clip)
                    std::cout << " (" << c->caption << ")";
                std::cout << " | " << r.what << (r.standIn == StandIn::Yes ? " *(stand-in)*" : "")
                          << " | "
                          << (r.source == Source::Speech ? "synthesis, espeak-ng" : "synthesis")
                          << " |\n";
            }
        }
    }
    return 0;
}

// Recipes are listed in AllRecipes order, not button order. Each gets its clip name, then an
// indented line with its description, the mark its StandIn flag adds, and its source.
std::string Credits(const std::vector<Recipe>& recipes) {
    std::ostringstream s;
    s << "Quellon's default clips\n"
         "=======================\n\n"
         "Every clip here was made by Quellon's own sound generator (tools/soundgen in its\n"
         "source), from its own synthesis; the spoken lines are spoken by espeak-ng\n"
         "(https://github.com/espeak-ng/espeak-ng, GPL-3.0-or-later; what it speaks is not\n"
         "covered by its licence). They are released with the program, under its terms.\n"
         "Clips marked \"stand-in\" are original pieces written for Quellon in place of a\n"
         "named programme's theme or a named person's sound, which are not ours to give.\n"
         "A clip of the same name beside the program, or in your own data folder, is played\n"
         "instead of the one here.\n\n";
    for (const Recipe& r : recipes) {
        s << r.clip << "\n    " << r.what << (r.standIn == StandIn::Yes ? " (stand-in)" : "")
          << "; " << SourceText(r.source) << "\n";
    }
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<Recipe> recipes = AllRecipes();
        std::vector<std::string> args(argv + 1, argv + argc);
        // "--table" is checked first and needs no folder; anything after it is ignored.
        if (!args.empty() && args[0] == "--table") return Table(recipes);
        if (args.empty()) {
            std::cerr << "usage: quellon_soundgen <folder> [--only <clip>...] | --table\n";
            return 2;
        }
        const fs::path out = args[0];
        std::set<std::string> only;
        if (args.size() > 1) {
            // The only accepted second word is "--only", and it needs at least one clip after it.
            // "folder --only" alone prints the usage and exits with 2.
            if (args[1] != "--only" || args.size() < 3) {
                std::cerr << "usage: quellon_soundgen <folder> [--only <clip>...] | --table\n";
                return 2;
            }
            only.insert(args.begin() + 2, args.end());
        }

        // Every button has its clip, once, and nothing else is made.
        std::map<std::string, const Recipe*> byClip;
        for (const Recipe& r : recipes) {
            // A duplicate clip name would make two renders write one file, so it stops the run
            // before anything is rendered.
            if (!byClip.emplace(std::string(r.clip), &r).second)
                throw std::runtime_error("two recipes for " + std::string(r.clip));
        }
        // A --only name must match a recipe exactly, extension included: "x.mp3", not "x".
        for (const std::string& clip : only)
            if (!byClip.contains(clip)) throw std::runtime_error("no recipe for " + clip);
        // This is checked only on a full build: every effect button's file must have a recipe.
        // Once all are found, a map larger than the button count means some recipe matches no
        // button.
        if (only.empty()) {
            std::size_t buttons = 0;
            for (const auto& c : quellon::ui::Controls()) {
                if (!quellon::ui::IsEffectButton(c)) continue;
                ++buttons;
                if (!byClip.contains(quellon::ui::ClipFileName(c)))
                    throw std::runtime_error("no recipe for " + quellon::ui::ClipFileName(c));
            }
            if (byClip.size() != buttons) throw std::runtime_error("a recipe for no button");
        }

        // The spoken clips first, on this thread alone (the speaker forks its speech), then
        // the rest on every core.
        std::vector<const Recipe*> spoken, others;
        // With --only, recipes outside the set are skipped here. Within each list the order
        // follows AllRecipes.
        for (const Recipe& r : recipes) {
            if (!only.empty() && !only.contains(std::string(r.clip))) continue;
            (r.source == Source::Speech ? spoken : others).push_back(&r);
        }
        fs::create_directories(out);

        const Speaker speech;
        std::atomic<bool> failed{false};
        std::mutex print;
        // Renders, checks and writes one clip. Any exception is reported under the clip's name and
        // sets failed instead of leaving the lambda, so the other clips still finish and no thread
        // ends by an escaping exception.
        auto make = [&](const Recipe& r) {
            try {
                const auto began = std::chrono::steady_clock::now();
                // The random stream comes from the clip name alone, so a clip renders the same
                // whichever thread makes it and in whatever order.
                Context ctx{StreamOf(r.clip), speech};
                Stereo x = Render(r, ctx);
                const auto rendered = std::chrono::steady_clock::now();
                if (!only.empty()) {
                    // A peak of 0.9, and the parts at the scale of their sum.
                    const double scale = 0.9 / std::max({Peak(x.l), Peak(x.r), 1e-9});
                    fs::path wav = PathOf(out, r.clip);
                    wav.replace_extension(".wav");
                    WriteWav(wav, x, scale);
                    // Only recipes whose make holds a function returning Spoken have separate
                    // parts. The line is made again in a fresh Context on the same stream, so it
                    // starts from where Render's did. Its voice and bed are written at the mix's
                    // scale, so their levels compare with the whole.
                    if (const auto* line = std::get_if<Spoken (*)(Context&)>(&r.make)) {
                        Context again{StreamOf(r.clip), speech};
                        const Spoken parts = (*line)(again);
                        for (const auto& [part, name] :
                             {std::pair{&parts.voice, ".voice.wav"}, {&parts.bed, ".bed.wav"}}) {
                            fs::path p = PathOf(out, r.clip);
                            // replace_extension swaps only the last extension: "a.mp3" becomes
                            // "a.voice.wav".
                            p.replace_extension(name);
                            WriteWav(p, *part, scale);
                        }
                    }
                }
                // x is moved into Master only after the WAVs above have used it.
                const Mastered m = Master(std::move(x));
                // The limit depends on the recipe's Length and is checked against the decoded
                // MP3's duration. A clip that runs too long throws and is not written.
                if (m.seconds > MaxSeconds(r.length))
                    throw std::runtime_error("lasts " + std::to_string(m.seconds) + " s");
                // The MP3 is written last, after every check, so a failing clip leaves any earlier
                // file of that name as it was.
                WriteIfChanged(PathOf(out, r.clip), m.mp3);
                const auto done = std::chrono::steady_clock::now();
                // The lock keeps lines from different threads whole. The kB figure is rounded down
                // by the integer division.
                const std::lock_guard lock(print);
                std::printf(
                    "%-28s %5.2f s  %6.2f LUFS  %5.2f dBTP  %4zu kB  made in %.2f + %.2f s\n",
                    std::string(r.clip).c_str(), m.seconds, m.loudness.lufs, m.loudness.truePeakDb,
                    m.mp3.size() / 1024, std::chrono::duration<double>(rendered - began).count(),
                    std::chrono::duration<double>(done - rendered).count());
            } catch (const std::exception& e) {
                const std::lock_guard lock(print);
                std::fprintf(stderr, "%s: %s\n", std::string(r.clip).c_str(), e.what());
                failed = true;
            }
        };
        // Spoken clips run here one at a time, before any worker thread starts.
        for (const Recipe* r : spoken) make(*r);
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // next++ hands each index to exactly one thread. Once failed is set no new clip
            // starts, but clips already in progress finish.
            for (std::size_t i; !failed && (i = next++) < others.size();) make(*others[i]);
        };
        std::vector<std::thread> threads;
        // hardware_concurrency may return 0, hence the floor of one thread.
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < n && !failed; ++t) threads.emplace_back(work);
        for (auto& t : threads) t.join();
        // A failed run stops before CREDITS.txt and the cleanup, so files from earlier runs stay.
        if (failed) return 1;
        // The credits and the cleanup happen only on a full build; in an --only run the cleanup
        // would delete every clip that run did not make.
        if (only.empty()) {
            WriteIfChanged(out / "CREDITS.txt", Credits(recipes));
            // What an earlier set held that this one does not, and writes a stopped run left.
            for (const auto& e : fs::directory_iterator(out)) {
                const fs::path name = e.path().filename();
                const auto text = name.u8string();
                const bool part = e.path().extension() == ".part";
                const bool clip = e.path().extension() == ".mp3";
                if (part || (clip && !byClip.contains(std::string(text.begin(), text.end()))))
                    fs::remove(e.path());
            }
        }
        return 0;
    } catch (const std::exception& e) {
        // Errors outside make, such as duplicate or missing recipes, end the run here with exit
        // code 1.
        std::fprintf(stderr, "quellon_soundgen: %s\n", e.what());
        return 1;
    }
}
