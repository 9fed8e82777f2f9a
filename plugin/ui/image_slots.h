// The main rollout's fixed image slots: a table of four (control, picture)
// pairs, each with the control's custom image interface and an image list
// once set up. Only the first is used, (preset picture control, 141): set
// up, the preview control shows picture 141 on its own, before any preset
// picture is drawn.
// Each open main rollout has its own table (several may be open at once).
//
// Preset picture lists: one one-image list per preset entry, each holding
// the entry's picture at the size the preview control had when the main
// rollout first opened (the top-left part of a larger picture). Made once,
// kept while the plug-in is loaded.
//
// Thread safety: user-interface thread only.
#pragma once

#include <array>

#include "max/cust_image.h"
#include "plugin/params/wire_ids.h"
#include "win/win_imagelist.h"
#include "win/win_window.h"

namespace patinova {

constexpr int kFirstPicture = 141;

class ImageSlots {
  public:
    ImageSlots() = default;
    ~ImageSlots() { Release(); }
    ImageSlots(const ImageSlots&) = delete;
    ImageSlots& operator=(const ImageSlots&) = delete;

    // For each used slot: the control's interface, a list of the control's
    // size with the slot's picture, and the control shows it.
    void SetUp(HWND rollout);
    // Interfaces released, lists destroyed.
    void Release();
    // The custom image interface of the slot showing control; null when none.
    ICustImage* ImageOf(int control) const;

  private:
    struct Slot {
        int control;
        int picture;
        ICustImage* image;
        HIMAGELIST list;
    };
    Slot slots_[4] = {
        {wire::main_ui::kPresetPicture, kFirstPicture, nullptr, nullptr},
        {-1, -1, nullptr, nullptr},
        {-1, -1, nullptr, nullptr},
        {-1, -1, nullptr, nullptr},
    };
};

class PresetPictureLists {
  public:
    ~PresetPictureLists();
    bool Made() const { return made_; }
    // Entries 0 .. 40: a width x height list with the entry's picture (a
    // missing picture leaves its list empty).
    void Make(int width, int height);
    // The entry's list; null outside 0 .. 40 or before Make.
    HIMAGELIST List(int entry) const;

  private:
    bool made_ = false;
    std::array<HIMAGELIST, 41> lists_{};
};

}  // namespace patinova
