// The user dialog procedures of the map's rollouts, one static instance each.
// The main rollout's procedure (MainRolloutProc) adds preset selection with its
// picture and help text, the slope list, the spread note, the ini and web
// buttons and tooltips; the streak, streak style and sill procedures add
// tooltips, the streak style procedure also the object-ID button; the reuse
// procedure shows the bare name of the reuse file. Each keeps the map the
// host hands over. The detail procedures answer every message as not
// handled, so the host's parameter map keeps its default processing.
// The globals are constructed during static initialisation and used after.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "max/param_map2.h"
#include "plugin/ui/image_slots.h"

class PresetPreview;

// What every procedure of the map's rollouts does alike: it is a static
// instance (deleting it does nothing) and keeps the map the host hands over.
class MapRolloutProc : public ParamMap2UserDlgProc {
  public:
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }
    // The map the host handed over last.
    ReferenceTarget* EditedMap() const { return edited_; }

  private:
    ReferenceTarget* edited_ = nullptr;
};

class MainRolloutProc : public MapRolloutProc {
  public:
    MainRolloutProc();
    ~MainRolloutProc() override;
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    // The composition buffer of the open main rollout window; null when
    // that window is not open.
    PresetPreview* Preview(HWND rollout) const;
    // The custom image interface of a fixed image slot of that window.
    ICustImage* SlotImage(HWND rollout, int control) const;
    // The preset picture lists, made at the first opening.
    const patinova::PresetPictureLists& PictureLists() const { return pictures_; }

  private:
    // What one open main rollout holds: its fixed image slots and its
    // composition buffer.
    struct Open;
    std::map<HWND, std::unique_ptr<Open>> open_;
    patinova::PresetPictureLists pictures_;
};

// The procedure of a detail rollout (streaks, streak style, sill, reuse):
// what it does on a message is its answer function; the rest is the same for
// all of them.
using DetailAnswer = INT_PTR (*)(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam);

class DetailRolloutProc : public MapRolloutProc {
  public:
    explicit DetailRolloutProc(DetailAnswer answer) : answer_(answer) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM) override {
        return answer_(t, map, hWnd, msg, wParam);
    }

  private:
    DetailAnswer answer_;
};

class ReuseRolloutProc : public DetailRolloutProc {
  public:
    ReuseRolloutProc();
    // The bare name (file name and extension) of the reuse file, as the
    // file-name accessor last handed it over; one blank at start.
    void SetDisplayName(const std::string& name) { displayName_ = name; }
    const std::string& DisplayName() const { return displayName_; }

  private:
    std::string displayName_ = " ";
};

extern MainRolloutProc g_MainRolloutProc;
extern DetailRolloutProc g_StreaksRolloutProc;
extern DetailRolloutProc g_StreakStyleRolloutProc;
extern DetailRolloutProc g_SillRolloutProc;
extern ReuseRolloutProc g_ReuseRolloutProc;
