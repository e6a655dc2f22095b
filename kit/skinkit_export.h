// How a skin kit library exports its one entry point: C linkage, undecorated name, stdcall on
// 32-bit Windows (the kit's callers were written for that convention).
#pragma once

#if defined(_WIN32)
#define SKINKIT_EXPORT extern "C" __declspec(dllexport)
#define SKINKIT_CALL __stdcall
#else
#define SKINKIT_EXPORT extern "C" __attribute__((visibility("default")))
#define SKINKIT_CALL
#endif
