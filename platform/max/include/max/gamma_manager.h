// The host's gamma settings: whether gamma correction is on and the gammas
// of the display, of bitmaps read from files (input gamma) and of files
// written. One gamma manager per process (it lives in the host's shared core
// library, so the host and every loaded plug-in see the same settings).
//
// Thread safety: the host changes the settings on the main thread outside
// rendering; any thread may read them while nobody writes.
#pragma once

class GammaMgr {
  public:
    bool IsEnabled() const { return enable; }
    float GetDisplayGamma() const { return dispGamma; }
    // Gamma of bitmaps read from files.
    float GetFileInGamma() const { return fileInGamma; }
    float GetFileOutGamma() const { return fileOutGamma; }

    void Enable(bool on) { enable = on; }
    // False (and no change) for a gamma that is not > 0.
    bool SetFileInGamma(float g);
    bool SetFileOutGamma(float g);
    bool SetDisplayGamma(float g);

    // The host's factory settings: correction off, all gammas 2.2.
    bool enable = false;
    float dispGamma = 2.2f;
    float fileInGamma = 2.2f;
    float fileOutGamma = 2.2f;
};

extern GammaMgr gammaMgr;
