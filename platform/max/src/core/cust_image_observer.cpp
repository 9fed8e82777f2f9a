// The observer of custom image controls lives in the shared core, so the
// controls of every plug-in report to the one the host installed.
#include "max/cust_image.h"

namespace {
CustImageObserver g_observer = nullptr;
}

CustImageObserver SetCustImageObserver(CustImageObserver observer) {
    CustImageObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

void NotifyCustImageDrawn(HWND control, HIMAGELIST list, int index, int w, int h) {
    if (g_observer != nullptr) g_observer(control, list, index, w, h);
}
