/*
 * Checks levelling gain, the loudness cache's text form and lookup, and the levelling choice in
 * the settings file, each test walking a table of named cases under SCOPED_TRACE so that a failure
 * names its case. The cache tests feed text to ParseLoudnessCache. A missing or different header
 * drops the whole file, while a malformed line after it drops only itself. FindMeasured then
 * matches a path and its file stamp exactly, and when a path has several lines the later line
 * wins.
 */
#include "core/effects/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace quellon {
namespace {

// The rows imply a target of -18 and a peak ceiling of -1. For example, -30 with peaks at -8 would
// rise by 12 but stops at 7, because -8 + 7 = -1. Turning down is never held back by the peaks.
// Boosting is capped at kLevelMaxBoostDb. A silent file gets no gain, and a file whose peak is
// unknown is raised in full.
TEST(Levelling, GainBringsEachFileToTheTargetWithoutClipping) {
    struct Case {
        const char* what;
        // nullopt stands for a file that has not been measured, which must get 0 dB.
        std::optional<Loudness> measured;
        double gainDb;
    };
    const Case cases[] = {
        {"not measured yet: as it is", std::nullopt, 0},
        {"at the target already", Loudness{-18, -3}, 0},
        {"loud: turned down", Loudness{-6, -0.5}, -12},
        {"loud and clipped: turned down all the same", Loudness{-6, 2.0}, -12},
        {"quiet with room: brought up in full", Loudness{-30, -20}, 12},
        {"quiet, but its peaks stop it at the ceiling", Loudness{-30, -8}, 7},
        {"quiet with peaks above the ceiling already: left alone", Loudness{-24, -0.5}, 0},
        {"near silence is not blown up into its noise", Loudness{-70, -60}, kLevelMaxBoostDb},
        {"silent throughout", Loudness{-INFINITY, -INFINITY}, 0},
        {"no peak known", Loudness{-30, -INFINITY}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(LevellingGainDb(c.measured), c.gainDb, 1e-9);
        // The factor is a linear amplitude, so 20·log10 of it must give back the same decibels as
        // LevellingGainDb.
        EXPECT_NEAR(20 * std::log10(LevellingFactor(c.measured)), c.gainDb, 1e-9);
        // What comes out never peaks above the ceiling unless it came in above it.
        if (c.measured && std::isfinite(c.measured->truePeak) &&
            c.measured->truePeak <= kLevelPeakCeilingDbtp) {
            // Applies only to finite peaks already at or under the ceiling. Rows such as "loud and
            // clipped" start above it and are excused.
            EXPECT_LE(c.measured->truePeak + c.gainDb, kLevelPeakCeilingDbtp + 1e-9);
        }
    }
}

// The round trip must keep a non-ASCII path, a path holding a tab, a negative stamp field and an
// infinite loudness.
TEST(LoudnessCache, WhatIsWrittenReadsBackTheSame) {
    const LoudnessTable table = {
        {"/home/u/.local/share/quellon/欢呼掌声.mp3",
         {{12345, 1700000000123456789}, {-23.25, -4.5}}},
        {"C:\\Users\\u\\Music\\a\tb.flac", {{1, -5}, {-6.0, 0.25}}},
        {"/silence.wav", {{44, 0}, {-INFINITY, -INFINITY}}},
    };
    EXPECT_EQ(ParseLoudnessCache(FormatLoudnessCache(table)), table);
}

TEST(LoudnessCache, GarbledLinesAreMeasuredAgain) {
    // Each line holds a file size, a change stamp, the integrated loudness, the true peak, then
    // the path, separated by tabs.
    const std::string header = "quellon loudness 1\n";
    const std::string good = "10\t20\t-20.00\t-3.00\t/a.mp3\n";
    struct Case {
        const char* what;
        std::string text;
        std::size_t kept;
    };
    // kept counts only the lines that survive. For example, "too few fields" followed by a good
    // line keeps 1, because a bad line does not take its neighbours with it.
    const Case cases[] = {
        {"a good line", header + good, 1},
        {"empty file", "", 0},
        {"no header", good, 0},
        {"another format's header", "quellon loudness 2\n" + good, 0},
        {"binary junk", std::string("\x00\xff\x10\t\t\t\t", 8) + "\n" + good, 0},
        {"CRLF lines", "quellon loudness 1\r\n10\t20\t-20.00\t-3.00\t/a.mp3\r\n", 1},
        {"too few fields", header + "10\t20\t-20.00\t/a.mp3\n" + good, 1},
        {"no path", header + "10\t20\t-20.00\t-3.00\t\n", 0},
        {"a number that is not one", header + "10\t2x\t-20.00\t-3.00\t/b.mp3\n" + good, 1},
        {"a negative size", header + "-1\t20\t-20.00\t-3.00\t/b.mp3\n", 0},
        {"a loudness out of reach", header + "10\t20\t-999.00\t-3.00\t/b.mp3\n", 0},
        {"not a number", header + "10\t20\tnan\t-3.00\t/b.mp3\n", 0},
        {"cut short in the middle of a line", header + good + "10\t20\t-2", 1},
        {"blank lines", header + "\n\n" + good + "\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseLoudnessCache(c.text).size(), c.kept);
    }
}

TEST(LoudnessCache, AMeasurementHoldsForThatVeryFileOnly) {
    // The first stamp field is the size, so {11, 20} reads as "grown" and {10, 21} reads as
    // changed at the same size.
    const LoudnessTable table = ParseLoudnessCache(
        "quellon loudness 1\n"
        "10\t20\t-20.00\t-3.00\t/a.mp3\n"
        "10\t20\t-25.00\t-9.00\t/b.mp3\n"
        "11\t21\t-30.00\t-12.00\t/b.mp3\n");  // measured again after a change: the later holds
    struct Case {
        const char* what;
        std::string path;
        FileStamp stamp;
        std::optional<double> integrated;
    };
    const Case cases[] = {
        {"the same file", "/a.mp3", {10, 20}, -20},
        {"grown since", "/a.mp3", {11, 20}, std::nullopt},
        {"changed since, at the same size", "/a.mp3", {10, 21}, std::nullopt},
        {"another name", "/A.mp3", {10, 20}, std::nullopt},
        {"twice: the later line", "/b.mp3", {11, 21}, -30},
        {"twice: the earlier line is gone", "/b.mp3", {10, 20}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lookup compares the path case-sensitively, so "/A.mp3" misses the "/a.mp3" line.
        const auto found = FindMeasured(table, c.path, c.stamp);
        ASSERT_EQ(found.has_value(), c.integrated.has_value());
        if (found) {
            EXPECT_EQ(found->integrated, *c.integrated);
        }
    }
}

// With no line at all, or an unknown value, levelling counts as on. WithLevelling rewrites only
// the levelling line, ends the text with a newline, and collapses duplicate lines into one.
TEST(LevellingChoice, ReadAndWrittenInTheSettingsFile) {
    struct Case {
        const char* what;
        std::string before;
        bool on;
        bool chosen;        // what `before` says
        std::string after;  // `before` with `on` written
    };
    const Case cases[] = {
        {"no file yet", "", false, true, "levelling=off\n"},
        {"switched off", "levelling=on\n", false, true, "levelling=off\n"},
        {"switched on", "levelling=off\n", true, false, "levelling=on\n"},
        {"other lines kept", "# mine\nx=1\nlevelling=off\ny=2", true, false,
         "# mine\nx=1\nlevelling=on\ny=2\n"},
        {"twice: the later holds, one is kept", "levelling=off\nlevelling=on\n", false, true,
         "levelling=off\n"},
        {"a value it does not know: on", "levelling=maybe\n", false, true, "levelling=off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LevellingChosen(c.before), c.chosen);
        EXPECT_EQ(WithLevelling(c.before, c.on), c.after);
        // Whatever is written must read back as the choice that was written.
        EXPECT_EQ(LevellingChosen(WithLevelling(c.before, c.on)), c.on);
    }
}

}  // namespace
}  // namespace quellon
