// The stored false-colour image of reuse mode 1 and its lookup.
//
// A rendering made in reuse mode 2 holds the AO value in red and the IO
// value in green. In mode 1 the V-Ray entry reads the occlusion value back
// from that image at the pixel being shaded instead of tracing rays.
//
// Thread safety: Load and the destructor on the main thread (in Update);
// Lookup from any number of render threads once loading is done.
#pragma once

#include <string>

#include "max/point3.h"
#include "max/bitmap.h"

class ShadeContext;

namespace patinova {
namespace vray {

class ReuseImage {
  public:
    ReuseImage() = default;
    ReuseImage(const ReuseImage&) = delete;
    ReuseImage& operator=(const ReuseImage&) = delete;
    ~ReuseImage() { Release(); }

    // Loads the image of name unless it is the name the current image came
    // from. Null does nothing; a file that cannot be loaded leaves the
    // previous image and name in place.
    void Load(const char* name);
    void Release();

    bool Loaded() const { return image_ != nullptr; }
    const Bitmap* Image() const { return image_; }
    // The name the image was loaded from; null when none.
    const char* Name() const { return hasName_ ? name_.c_str() : nullptr; }

    // The occlusion value at the shading point: max(ao, io) with
    // ao = red^gamma when ambientOn, io = green^gamma when innerOn, else 0.
    float Lookup(ShadeContext& sc, float gamma, bool innerOn, bool ambientOn) const;

  private:
    Bitmap* image_ = nullptr;
    std::string name_;
    bool hasName_ = false;
};

// The lookup on an image at screen position uv (from the lower left) with
// filter size (du, dv).
float reuse_value(const Bitmap& image, Point2 uv, float du, float dv, float gamma, bool innerOn,
                  bool ambientOn);

}  // namespace vray
}  // namespace patinova
