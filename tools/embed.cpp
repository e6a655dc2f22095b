// Build-time generator of the data the program carries inside itself.
//
//   embed blob  <symbol> <input> <size> <out.cpp>       a file padded with zeros to <size>
//   embed skins <template.qss> <themes.txt> <out.cpp>   the skin table from its sources
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/skins/skin_format.h"

namespace {

// Reads the whole file as bytes; a missing or unreadable file throws, and main turns that into
// exit status 1.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Emits the bytes as a C++ array definition of exactly b.size() elements, 24 decimal values per
// line. The comma after the last value is allowed in C++ initializers, so no element needs special
// handling.
void WriteArray(std::ostream& out, const std::string& symbol, const std::vector<std::uint8_t>& b) {
    out << "alignas(16) const std::uint8_t " << symbol << "[" << b.size() << "] = {";
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i % 24 == 0) out << "\n";
        out << static_cast<unsigned>(b[i]) << ",";
    }
    out << "\n};\n";
}

// Rewrites the output only when its text differs, so an unchanged generated file keeps its
// modification time and anything rebuilt from that timestamp is not rebuilt.
void WriteIfChanged(const std::string& path, const std::string& text) {
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::ostringstream s;
        s << old.rdbuf();
        if (s.str() == text) return;
    }
    std::ofstream(path, std::ios::binary) << text;
}

// Embeds one file as an array of exactly `size` bytes behind a function
// quellon::assets::<symbol>(). An input of 10 bytes with size 16 gets six zero bytes after it; one
// larger than size fails with status 1 and writes nothing.
int Blob(const std::string& symbol, const std::string& input, std::size_t size,
         const std::string& output) {
    const std::string data = ReadFile(input);
    if (data.size() > size) {
        std::cerr << "embed: " << input << " is " << data.size() << " bytes, larger than the "
                  << size << " bytes it must fit in\n";
        return 1;
    }
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    bytes.resize(size, 0);
    std::ostringstream out;
    out << "#include <cstdint>\n#include \"platform/embedded.h\"\nnamespace {\n";
    WriteArray(out, "kData", bytes);
    out << "}  // namespace\nnamespace quellon::assets {\nBytes " << symbol
        << "() { return kData; }\n}  // namespace quellon::assets\n";
    WriteIfChanged(output, out.str());
    return 0;
}

// ---- skins -----------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};

// Accepts only "#rrggbb": "#3a7bd5" gives r 58, g 123, b 213. A first digit that is not hex makes
// std::stoul throw.
Rgb ParseRgb(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') throw std::runtime_error("bad colour " + hex);
    const unsigned v = std::stoul(hex.substr(1), nullptr, 16);
    return {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
}

// Linear blend: t 0 gives a, t 1 gives b, and 0.35 moves a 35 percent of the way to b.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Each channel is clamped to 0..255 and rounded, so 127.6 becomes 128, then packed as 0xRRGGBB.
std::uint32_t Pack(Rgb c) {
    auto ch = [](double v) {
        return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
    };
    return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

std::string Hex(Rgb c) {
    // Eight bytes hold '#', six hex digits and the terminating null.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(Pack(c)));
    return buf;
}

struct Theme {
    // Must equal the theme's 1-based position in the file, which Skins checks.
    int number = 0;
    // The exact size of the encoded skin block, passed to EncodeSkin.
    std::size_t length = 0;
    std::string name;
    bool dark = false;
    Rgb window{}, text{}, accent{};
    int radius = 3;
};

// Each line that is not blank or a '#' comment holds, separated by spaces: number, length, name,
// scheme, three "#rrggbb" colours and radius. A missing or unparsable field throws, and anything
// after the radius is ignored.
std::vector<Theme> ReadThemes(const std::string& path) {
    std::istringstream in(ReadFile(path));
    std::vector<Theme> themes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        Theme t;
        std::string scheme, window, text, accent;
        row >> t.number >> t.length >> t.name >> scheme >> window >> text >> accent >> t.radius;
        if (!row) throw std::runtime_error("bad theme line: " + line);
        // Names cannot hold spaces because >> splits at whitespace, so underscores stand for them.
        for (char& c : t.name)
            if (c == '_') c = ' ';
        // Any scheme other than exactly "dark" counts as light.
        t.dark = scheme == "dark";
        t.window = ParseRgb(window);
        t.text = ParseRgb(text);
        t.accent = ParseRgb(accent);
        themes.push_back(t);
    }
    return themes;
}

// The colours a theme's style sheet and palette use, all derived from its three colours.
std::map<std::string, Rgb> Derive(const Theme& t) {
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    const double d = t.dark ? 1.0 : 0.0;
    std::map<std::string, Rgb> c;
    c["window"] = t.window;
    c["text"] = t.text;
    c["accent"] = t.accent;
    // Perceived brightness with weights 0.3, 0.59 and 0.11: an accent of (255, 200, 0) scores
    // 194.5, which is above 150, so its text is black; a dark accent gets white.
    c["accentText"] =
        (t.accent.r * 0.3 + t.accent.g * 0.59 + t.accent.b * 0.11) > 150 ? black : white;
    c["base"] = t.dark ? Mix(t.window, black, 0.35) : Mix(t.window, white, 0.8);
    c["alternate"] = Mix(c["base"], t.text, 0.04);
    c["button1"] = Mix(t.window, white, t.dark ? 0.14 : 0.6);
    c["button2"] = Mix(t.window, t.dark ? white : black, 0.05);
    c["border"] = Mix(t.window, black, t.dark ? 0.5 : 0.3);
    // d shifts the hover mixes toward the accent on dark themes: hover1 keeps 30 percent accent on
    // light themes and 45 percent on dark ones.
    c["hover1"] = Mix(t.accent, t.window, 0.7 - 0.15 * d);
    c["hover2"] = Mix(t.accent, t.window, 0.82 - 0.1 * d);
    c["pressed"] = Mix(t.accent, t.window, 0.45);
    c["frame"] = Mix(t.window, t.dark ? white : black, 0.16);
    c["frameBack"] = Mix(t.window, white, t.dark ? 0.03 : 0.35);
    c["frameTitle"] = Mix(t.accent, t.dark ? white : black, 0.2);
    c["groove"] = Mix(t.window, black, t.dark ? 0.4 : 0.18);
    c["handle1"] = Mix(t.accent, white, 0.25);
    c["handle2"] = Mix(t.accent, black, 0.15);
    c["mutedText"] = Mix(t.text, t.window, 0.35);
    return c;
}

// Replaces each ${name} with its value, so "${radius}px" with radius 3 becomes "3px". Searching
// resumes after the inserted value, so a value that itself holds "${" is not expanded again. An
// unknown name or a missing '}' throws.
std::string Substitute(std::string text, const std::map<std::string, std::string>& values) {
    for (std::size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
        const auto end = text.find('}', at);
        if (end == std::string::npos) throw std::runtime_error("unclosed ${ in template");
        const auto it = values.find(text.substr(at + 2, end - at - 2));
        if (it == values.end())
            throw std::runtime_error("unknown template value " + text.substr(at, end - at + 1));
        text.replace(at, end - at + 1, it->second);
        at += it->second.size();
    }
    return text;
}

// Builds one encoded block per theme and a table of them in file order, so entry i is theme number
// i + 1.
int Skins(const std::string& templatePath, const std::string& themesPath,
          const std::string& output) {
    const std::string sheet = ReadFile(templatePath);
    const auto themes = ReadThemes(themesPath);
    std::ostringstream out;
    out << "#include <array>\n#include <cstdint>\n#include \"platform/embedded.h\"\nnamespace {\n";
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const Theme& t = themes[i];
        if (t.number != static_cast<int>(i + 1)) throw std::runtime_error("themes out of order");
        const auto colours = Derive(t);
        std::map<std::string, std::string> values{{"radius", std::to_string(t.radius)}};
        quellon::skins::Skin skin{t.name, {}, {}};
        // std::map iterates by role name, so every skin lists its colours in the same alphabetical
        // order.
        for (const auto& [role, rgb] : colours) {
            values[role] = Hex(rgb);
            skin.colours.emplace_back(role, Pack(rgb));
        }
        skin.styleSheet = Substitute(sheet, values);
        const auto block = quellon::skins::EncodeSkin(skin, t.length);
        // A skin whose encoding exceeds its length stops generation with status 1 before any
        // output is written.
        if (!block) {
            std::cerr << "embed: skin " << t.number << " does not fit in " << t.length
                      << " bytes\n";
            return 1;
        }
        WriteArray(out, "kSkin" + std::to_string(t.number), *block);
    }
    out << "constexpr std::array<quellon::Bytes, " << themes.size() << "> kTable = {\n";
    for (const Theme& t : themes) out << "    quellon::Bytes(kSkin" << t.number << "),\n";
    out << "};\n}  // namespace\nnamespace quellon::assets {\n"
        << "std::span<const Bytes> SkinTable() { return kTable; }\n}  // namespace "
           "quellon::assets\n";
    WriteIfChanged(output, out.str());
    return 0;
}

}  // namespace

// Exit status is 2 for wrong arguments, 1 for a failed step or any thrown exception (such as a
// non-numeric size given to std::stoul), and 0 on success.
int main(int argc, char** argv) {
    try {
        const std::vector<std::string> a(argv + 1, argv + argc);
        if (a.size() == 5 && a[0] == "blob") return Blob(a[1], a[2], std::stoul(a[3]), a[4]);
        if (a.size() == 4 && a[0] == "skins") return Skins(a[1], a[2], a[3]);
        std::cerr << "usage: embed blob <symbol> <input> <size> <out.cpp>\n"
                     "       embed skins <template.qss> <themes.txt> <out.cpp>\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "embed: " << e.what() << "\n";
        return 1;
    }
}
