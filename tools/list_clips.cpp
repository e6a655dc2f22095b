// Prints what scripts and the end-to-end test need of the program, from its own tables.
//   quellon_clips            the clip file name of every effect button, one per line
//   quellon_clips --layout   every control: name, kind, left, top, width, height, clip file name
//   quellon_clips --captions every effect button: name, caption
//   quellon_clips --extras   the addresses the program opens and the kit image's size, as
//                            name<TAB>value lines
#include <iostream>
#include <string_view>

#include "core/extras/extras.h"
#include "core/skins/skins.h"
#include "core/ui/layout.h"

int main(int argc, char** argv) {
    using namespace quellon::ui;
    const std::string_view mode = argc > 1 ? argv[1] : "";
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
