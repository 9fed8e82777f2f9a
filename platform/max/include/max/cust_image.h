// The host's custom image control (window class "CustImage"): draws one image
// of an image list, at a given width and height, from its top-left corner.
//
// The control keeps what it shows on its window (window properties named
// below), so whoever draws the dialog finds it there.
//
// Thread safety: main thread only.
#pragma once

#include "win/win_imagelist.h"
#include "win/win_window.h"

#define CUSTIMAGE_WINDOWCLASS "CustImage"

// Window properties of a custom image control.
#define CUSTIMAGE_PROP_LIST "CustImage.list"    // HIMAGELIST
#define CUSTIMAGE_PROP_INDEX "CustImage.index"  // image index + 1 (0: none)
#define CUSTIMAGE_PROP_SIZE "CustImage.size"    // width << 16 | height

class ICustImage {
  public:
    virtual ~ICustImage() = default;
    virtual HWND GetHwnd() = 0;
    // Shows image index of list at w x h pixels; a null list shows nothing.
    virtual void SetImage(HIMAGELIST list, int index, int w, int h) = 0;
};

// Called after every SetImage of any custom image control of the process
// (the host redraws the control then; tests watch what is drawn).
typedef void (*CustImageObserver)(HWND control, HIMAGELIST list, int index, int w, int h);
CustImageObserver SetCustImageObserver(CustImageObserver observer);
void NotifyCustImageDrawn(HWND control, HIMAGELIST list, int index, int w, int h);

// The interface of a custom image control; null for any other window.
// Release it with ReleaseICustImage.
ICustImage* GetICustImage(HWND control);
void ReleaseICustImage(ICustImage* image);
