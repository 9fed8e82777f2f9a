// The user dialog procedures of the map's rollouts, one static instance each.
// The main rollout's procedure (UCAoi) handles the preset list with its help
// text, the slope list, the spread note and the three ini buttons; the
// others answer no message; the reuse rollout keeps the display name of the
// reuse file that its label shows.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "max/param_map2.h"

class UCAoi : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override { edited_ = m; }
    // The map the host handed over last.
    ReferenceTarget* EditedMap() const { return edited_; }

  private:
    ReferenceTarget* edited_ = nullptr;
};

class UCStreaks : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
};

class UCStreakStyle : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
};

class UCSill : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
};

class UCReuse : public ParamMap2UserDlgProc {
  public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    // Name (file name and extension) the rollout's label shows for the reuse file.
    void SetDisplayName(const std::string& name) { displayName_ = name; }
    const std::string& DisplayName() const { return displayName_; }

  private:
    std::string displayName_;
};

extern UCAoi g_UCAoi;
extern UCStreaks g_UCStreaks;
extern UCStreakStyle g_UCStreakStyle;
extern UCSill g_UCSill;
extern UCReuse g_UCReuse;
