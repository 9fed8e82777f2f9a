// Rollouts of a parameter block: the parameter map of one rollout and the
// user dialog procedure a plug-in attaches to it.
//
// The stand-in has no window system: no rollout is ever open unless a UI
// layer installs an IParamMap2 on a block (IParamBlock2::SetMap).
//
// Thread safety: main thread only.
#pragma once

#include "max/interval.h"
#include "max/max_types.h"
#include "win/win_window.h"

class IParamBlock2;
class ReferenceTarget;

// Message a spinner control sends its dialog when its value changes (low
// word of wParam: the spinner's control id).
constexpr UINT CC_SPINNER_CHANGE = 0x0400 + 600;

class IParamMap2 {
  public:
    virtual ~IParamMap2() = default;
    virtual HWND GetHWnd() = 0;
    virtual IParamBlock2* GetParamBlock() = 0;
    virtual MapID GetMapID() = 0;
    // Sets the caption of the control bound to parameter id.
    virtual void SetText(ParamID id, const MCHAR* text, int tabIndex = 0) = 0;
    virtual void Enable(ParamID id, BOOL onOff, int tabIndex = 0) = 0;
    virtual void Invalidate(ParamID id = -1, int tabIndex = -1) = 0;
};

class ParamMap2UserDlgProc {
  public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                            LPARAM lParam) = 0;
    virtual void DeleteThis() = 0;
    virtual void Update(TimeValue /*t*/) {}
    // Hands the procedure the object whose rollout it serves, before the
    // dialog opens and whenever the edited object changes.
    virtual void SetThing(ReferenceTarget* /*m*/) {}
};
