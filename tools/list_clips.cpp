// Prints what scripts and the end-to-end test need of the program, from its own tables.
//   quellon_clips            the clip file name of every effect button, one per line
//   quellon_clips --layout   every control: name, kind, left, top, width, height, clip file name
//   quellon_clips --captions every effect button: name, caption
//   quellon_clips --extras   the addresses the program opens and the kit image's size, as
//                            name<TAB>value lines
//   quellon_clips --table    the packaged READMEs' table: group by group, each button as it
//                            sits (row by row) and the file it plays, in aligned columns
#include <algorithm>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/extras/extras.h"
#include "core/skins/skins.h"
#include "core/ui/layout.h"

namespace {

// Columns a text takes in a fixed-width font: Chinese characters take two.
std::size_t Columns(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Three bytes from U+2E80 on (E2 BA 80): the CJK blocks and the full-width forms.
        const bool wide =
            length == 4 ||
            (length == 3 && (lead > 0xE2 || (i + 1 < utf8.size() &&
                                             static_cast<unsigned char>(utf8[i + 1]) >= 0xBA)));
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

void PrintTable() {
    using namespace quellon::ui;
    std::size_t widest = 0;
    for (const Control& c : Controls())
        if (IsEffectButton(c)) widest = std::max(widest, Columns(c.caption));
    for (const Control& frame : Controls()) {
        if (frame.kind != Kind::GroupFrame) continue;
        std::vector<const Control*> buttons;
        for (const Control& c : Controls())
            if (IsEffectButton(c) && GroupOf(c) == &frame) buttons.push_back(&c);
        std::sort(buttons.begin(), buttons.end(), [](const Control* a, const Control* b) {
            return std::pair(a->rect.top, a->rect.left) < std::pair(b->rect.top, b->rect.left);
        });
        std::cout << '\n' << frame.caption << '\n';
        for (const Control* c : buttons) {
            std::cout << "  " << c->caption << std::string(widest + 2 - Columns(c->caption), ' ')
                      << ClipFileName(*c) << '\n';
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quellon::ui;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--table") {
        PrintTable();
        return 0;
    }
    if (mode == "--extras") {
        std::cout << "shop\t" << quellon::kShopAddress << "\nchatA\t" << quellon::kChatLinkA
                  << "\nchatB\t" << quellon::kChatLinkB << "\nkitBytes\t" << quellon::kKitImageBytes
                  << '\n';
        return 0;
    }
    for (const auto& c : Controls()) {
        if (mode == "--captions") {
            if (IsEffectButton(c)) std::cout << c.name << '\t' << c.caption << '\n';
        } else if (mode == "--layout") {
            std::cout << c.name << '\t' << static_cast<int>(c.kind) << '\t' << c.rect.left << '\t'
                      << c.rect.top << '\t' << c.rect.width << '\t' << c.rect.height << '\t'
                      << (IsEffectButton(c) ? ClipFileName(c) : "") << '\n';
        } else if (IsEffectButton(c)) {
            std::cout << ClipFileName(c) << '\n';
        }
    }
}
