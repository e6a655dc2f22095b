// A stand-in kit built the way the real one is: it reports the arguments it was given.
#include <cstdint>

#include "skinkit_export.h"

// -1 unless the data starts with ".SHE" and the text is a valid empty string; otherwise the
// length and the three integers as the decimal digits of one number.
SKINKIT_EXPORT int SKINKIT_CALL SkinH_AttachRes(std::uint8_t* data, int length, const char* text,
                                                int a, int b, int c) {
    if (data == nullptr || length < 4 || data[0] != '.' || data[1] != 'S' || data[2] != 'H' ||
        data[3] != 'E' || text == nullptr || text[0] != '\0')
        return -1;
    return length * 1000 + a * 100 + b * 10 + c;
}
