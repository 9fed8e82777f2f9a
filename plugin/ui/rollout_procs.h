// The user dialog procedures of the map's rollouts, one static instance each.
// The main rollout's procedure (MainRolloutProc) adds preset selection with its
// picture and help text, the slope list, the spread note, the ini and web
// buttons and tooltips; the streak, streak style and sill procedures add
// tooltips, the streak style procedure also the object-ID button; the reuse
// procedure shows the bare name of the reuse file. Each keeps the map the
// host hands over. The detail procedures answer every message as not
// handled, so the host's parameter map keeps its default processing.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "max/param_map2.h"
#include "plugin/ui/image_slots.h"

class PresetPreview;

class MainRolloutProc : public ParamMap2UserDlgProc {
  public:
    MainRolloutProc();
    ~MainRolloutProc() override;
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }
    // The map the host handed over last.
    ReferenceTarget* EditedMap() const { return edited_; }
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
    ReferenceTarget* edited_ = nullptr;
    std::map<HWND, std::unique_ptr<Open>> open_;
    patinova::PresetPictureLists pictures_;
};

class StreaksRolloutProc : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }

  private:
    ReferenceTarget* edited_ = nullptr;
};

class StreakStyleRolloutProc : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }

  private:
    ReferenceTarget* edited_ = nullptr;
};

class SillRolloutProc : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }

  private:
    ReferenceTarget* edited_ = nullptr;
};

class ReuseRolloutProc : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }
    // The bare name (file name and extension) of the reuse file, as the
    // file-name accessor last handed it over; one blank at start.
    void SetDisplayName(const std::string& name) { displayName_ = name; }
    const std::string& DisplayName() const { return displayName_; }

  private:
    ReferenceTarget* edited_ = nullptr;
    std::string displayName_ = " ";
};

extern MainRolloutProc g_MainRolloutProc;
extern StreaksRolloutProc g_StreaksRolloutProc;
extern StreakStyleRolloutProc g_StreakStyleRolloutProc;
extern SillRolloutProc g_SillRolloutProc;
extern ReuseRolloutProc g_ReuseRolloutProc;
