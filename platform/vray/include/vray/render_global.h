// The host's render global context as the V-Ray side uses it: the device
// (frame) size in pixels. Uses the host's own definition when the host SDK
// provides one, otherwise the minimal form below.
//
// Thread safety: written before rendering, read-only while rendering.
#pragma once

#if __has_include("max/render_global_context.h")
#include "max/render_global_context.h"
#else
class RenderGlobalContext {
  public:
    virtual ~RenderGlobalContext() = default;
    int devWidth = 0;   // frame width in pixels
    int devHeight = 0;  // frame height in pixels
    float devAspect = 1.0f;
};
#endif
