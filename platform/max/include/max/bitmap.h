// Host bitmaps: a BitmapInfo names the file, the bitmap manager TheManager
// loads it (a plain EXR through OpenEXR's library, any other format
// OpenImageIO reads through OpenImageIO), the bitmap answers filtered
// lookups in float channels and is released with DeleteThis.
//
// The manager is one per process (it lives in the host's shared core
// library).
//
// Thread safety: loading, SetFilter and DeleteThis on the main thread;
// GetFiltered may be called from any number of threads at once on a loaded
// bitmap.
#pragma once

#include <string>
#include <vector>

#include "max/max_types.h"

typedef unsigned short BMMRES;
constexpr BMMRES BMMRES_SUCCESS = 0;
constexpr BMMRES BMMRES_ERRORTAKENCARE = 1;  // the file could not be read

// Filter types of GetFiltered.
constexpr int BMM_FILTER_NONE = 0;  // nearest pixel
constexpr int BMM_FILTER_DUMMY = 1;
constexpr int BMM_FILTER_SUM = 2;      // box over (du, dv)
constexpr int BMM_FILTER_PYRAMID = 3;  // area-weighted box over (du, dv)

struct BMM_Color_fl {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

class BitmapInfo {
  public:
    BitmapInfo() = default;
    explicit BitmapInfo(const MCHAR* name) : name_(name != nullptr ? name : "") {}
    const MCHAR* Name() const { return name_.c_str(); }
    void SetName(const MCHAR* name) { name_ = name != nullptr ? name : ""; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int w) { width_ = w; }
    void SetHeight(int h) { height_ = h; }

  private:
    std::string name_;
    int width_ = 0, height_ = 0;
};

class Bitmap {
  public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetFilter(int type) { filter_ = type; }
    int FilterType() const { return filter_; }
    // Colour over the footprint (du, dv) around (u, v); u to the right and v
    // downwards, both 0 .. 1 over the image. Returns 1 on success.
    int GetFiltered(float u, float v, float du, float dv, BMM_Color_fl* out) const;
    // Pixel access (row 0 at the top).
    const BMM_Color_fl& Pixel(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    void DeleteThis() { delete this; }

  private:
    friend class BitmapManager;
    Bitmap(int w, int h) : width_(w), height_(h), pixels_(std::size_t(w) * h) {}
    ~Bitmap() = default;
    int width_, height_;
    int filter_ = BMM_FILTER_NONE;
    std::vector<BMM_Color_fl> pixels_;
};

class BitmapManager {
  public:
    // The bitmap of the file bi names, or null with *status not
    // BMMRES_SUCCESS. Channels hold the values as stored, never multiplied
    // by alpha (a PNG with alpha 0 keeps its colours). A grey image fills
    // red, green and blue; a missing alpha reads as 1.
    Bitmap* Load(BitmapInfo* bi, BMMRES* status = nullptr);
    // A bitmap of the given pixels (row 0 at the top); for generated images.
    Bitmap* Create(int width, int height, const BMM_Color_fl* pixels);
};

extern BitmapManager* TheManager;
