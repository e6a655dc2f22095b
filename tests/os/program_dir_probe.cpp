// Prints the program directory as the program sees it, for tests that start it from odd places.
#include <cstdio>

#include "platform/os/os.h"

int main() {
    const std::string dir = quellon::os::MakeExecutableDirectory()->Path();
    std::fwrite(dir.data(), 1, dir.size(), stdout);
    return 0;
}
