// The render global context: what a renderer tells every shading call about
// the frame as a whole, here the device (output image) size in pixels and its
// pixel aspect. A shade context points at it while a renderer is rendering; a
// shade context outside a renderer (previews, delegating contexts) has none.
//
// Thread safety: filled by the renderer before the frame, read-only while
// rendering.
#pragma once

class RenderGlobalContext {
  public:
    virtual ~RenderGlobalContext() = default;

    int devWidth = 0;        // frame width in pixels
    int devHeight = 0;       // frame height in pixels
    float devAspect = 1.0f;  // pixel aspect ratio (width / height of one pixel)
};
