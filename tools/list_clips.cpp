// Prints what scripts and the end-to-end test need of the layout, from the program's own tables.
//   quellon_clips           the clip file name of every effect button, one per line
//   quellon_clips --layout  every control: name, kind, left, top, width, height, clip file name
#include <iostream>
#include <string_view>

#include "core/ui/layout.h"

int main(int argc, char** argv) {
    using namespace quellon::ui;
    const bool layout = argc > 1 && std::string_view(argv[1]) == "--layout";
    for (const auto& c : Controls()) {
        if (layout) {
            std::cout << c.name << '\t' << static_cast<int>(c.kind) << '\t' << c.rect.left << '\t'
                      << c.rect.top << '\t' << c.rect.width << '\t' << c.rect.height << '\t'
                      << (IsEffectButton(c) ? ClipFileName(c) : "") << '\n';
        } else if (IsEffectButton(c)) {
            std::cout << ClipFileName(c) << '\n';
        }
    }
}
