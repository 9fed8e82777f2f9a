/*
 * Puts an image on a custom image control by storing it as properties of the window, so the
 * setting does not depend on the short-lived wrapper that GetICustImage creates and
 * ReleaseICustImage deletes.
 */
#include "max/cust_image.h"

#include <cstdint>
#include <cstring>

#include "win/win_dialog.h"

namespace {

class CustImage : public ICustImage {
  public:
    explicit CustImage(HWND w) : window_(w) {}
    HWND GetHwnd() override { return window_; }
    void SetImage(HIMAGELIST list, int index, int w, int h) override {
        if (list == nullptr || index < 0 || w <= 0 || h <= 0) {
            RemovePropA(window_, CUSTIMAGE_PROP_LIST);
            RemovePropA(window_, CUSTIMAGE_PROP_INDEX);
            RemovePropA(window_, CUSTIMAGE_PROP_SIZE);
            NotifyCustImageDrawn(window_, nullptr, -1, 0, 0);
            return;
        }
        SetPropA(window_, CUSTIMAGE_PROP_LIST, list);
        // The index is stored plus one, because a missing property reads as null and index 0 would
        // look the same.
        SetPropA(window_, CUSTIMAGE_PROP_INDEX,
                 reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(index) + 1));
        // Width goes into the upper 16 bits and height into the lower: 24 by 16 gives 0x00180010.
        const std::intptr_t size = (static_cast<std::intptr_t>(w & 0xffff) << 16) | (h & 0xffff);
        SetPropA(window_, CUSTIMAGE_PROP_SIZE, reinterpret_cast<HANDLE>(size));
        NotifyCustImageDrawn(window_, list, index, w, h);
    }

  private:
    HWND window_;
};

}  // namespace

ICustImage* GetICustImage(HWND control) {
    char cls[64];
    if (!IsWindow(control) || GetClassNameA(control, cls, sizeof cls) == 0) return nullptr;
    if (std::strcmp(cls, CUSTIMAGE_WINDOWCLASS) != 0) return nullptr;
    return new CustImage(control);
}

void ReleaseICustImage(ICustImage* image) {
    delete image;
}
