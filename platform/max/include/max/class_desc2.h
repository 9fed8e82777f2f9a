// Class descriptors: how the host lists, creates and edits a plug-in class.
//
// ClassDesc answers the class identity; ClassDesc2 adds the parameter block
// descriptions and the services built on them (automatic block creation,
// reset, UI invalidation, automatic rollouts).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include "max/fp_interface.h"
#include "max/max_types.h"
#include "max/param_block_desc2.h"

class Interface;
class IObjParam;
class IMtlParams;
class ReferenceMaker;
class ReferenceTarget;
class Animatable;
class ParamMap2UserDlgProc;
struct HWND__;
typedef HWND__* HWND;

// Automatic parameter dialog made by CreateParamDlgs (no window system here:
// it records which rollouts would be shown).
class IAutoMParamDlg {
  public:
    virtual ~IAutoMParamDlg() = default;
    virtual int NumRollouts() = 0;
    virtual MapID RolloutID(int i) = 0;
    virtual void DeleteThis() = 0;
};

class ClassDesc {
  public:
    virtual ~ClassDesc() = default;
    virtual int IsPublic() = 0;
    // A new object of the class; loading is true when the host creates it to
    // restore it from a scene (no parameter blocks, no defaults).
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const MCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const MCHAR* Category() = 0;
    virtual BOOL OkToCreate(Interface* /*i*/) { return TRUE; }
    virtual const MCHAR* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
    virtual int NumActionTables() { return 0; }
    virtual BOOL NeedsToSave() { return FALSE; }
    virtual DWORD InitialRollupPageState() { return 0x7fffffff; }

    // Function-publishing interfaces registered for this class.
    int NumInterfaces() const { return static_cast<int>(interfaces_.size()); }
    FPInterface* GetInterfaceAt(int i) const { return interfaces_[i]; }
    virtual FPInterface* GetInterface(Interface_ID id);
    void AddInterface(FPInterface* fpi);
    void RemoveInterface(FPInterface* fpi);

  private:
    std::vector<FPInterface*> interfaces_;
};

class ClassDesc2 : public ClassDesc {
  public:
    int NumParamBlockDescs() const { return static_cast<int>(pbDescs_.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int i) const;
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id) const;
    void AddParamBlockDesc(ParamBlockDesc2* pbd);
    void ClearParamBlockDescs() { pbDescs_.clear(); }

    // Creates every P_AUTO_CONSTRUCT block with its defaults and installs it
    // as owner's reference desc->ref_no.
    void MakeAutoParamBlocks(ReferenceMaker* owner);
    // Sets every block of owner back to the declared defaults.
    void Reset(ReferenceTarget* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    // Redraws the control of parameter id (-1 all) in open rollouts.
    void InvalidateUI(ParamBlockDesc2* pbd, ParamID id = -1, int tabIndex = -1);
    // The automatic rollouts of every P_AUTO_UI block of obj.
    IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);
    void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
    void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);
    void SetUserDlgProc(ParamBlockDesc2* pbd, MapID id, ParamMap2UserDlgProc* proc);

    // Count of InvalidateUI calls and the last id (what a UI would redraw).
    int InvalidateUICount() const { return invalidateCount_; }
    ParamID LastInvalidatedParam() const { return lastInvalidated_; }
    ReferenceMaker* EditedObject() const { return edited_; }

  private:
    std::vector<ParamBlockDesc2*> pbDescs_;
    int invalidateCount_ = 0;
    ParamID lastInvalidated_ = -1;
    ReferenceMaker* edited_ = nullptr;
};
