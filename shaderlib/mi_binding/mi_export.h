// Marks the shader library's exports (undecorated C names).
#pragma once

#if defined(_WIN32)
#define MI_EXPORT extern "C" __declspec(dllexport)
#else
#define MI_EXPORT extern "C" __attribute__((visibility("default")))
#endif
