// A library that loads but lacks the kit's export.
#include "skinkit_export.h"

SKINKIT_EXPORT int SKINKIT_CALL SomethingElse(int x) { return x + 1; }
