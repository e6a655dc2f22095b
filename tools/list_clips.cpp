// Prints the clip file name of every effect button, one per line, in creation order.
#include <iostream>

#include "ui/layout.h"

int main() {
    for (const auto& c : quellon::ui::Controls())
        if (quellon::ui::IsEffectButton(c)) std::cout << quellon::ui::ClipFileName(c) << '\n';
}
