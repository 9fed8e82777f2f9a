// The host's core interface: directories, the current renderer, the
// animation state and the registry of static function-publishing interfaces.
//
// The core is one per process (it lives in the host's shared core library,
// so the host and every loaded plug-in see the same one).
//
// Thread safety: main thread only, except GetDir/GetTime which may be read
// from any thread while nobody changes them.
#pragma once

#include <string>

#include "max/fp_interface.h"
#include "max/interval.h"
#include "max/log_sys.h"
#include "max/max_types.h"

class ClassDesc;
class INode;

// Directory numbers of GetDir.
constexpr int APP_PLUGCFG_DIR = 9;
constexpr int APP_TEMP_DIR = 11;

class Interface {
  public:
    virtual ~Interface() = default;

    // Directory number which, without a trailing separator; "" when unknown.
    // The plug-in configuration directory is $XDG_CONFIG_HOME/patinova, else
    // $HOME/.config/patinova (pv/user_folders.h), unless the host set another
    // one with SetDir.
    virtual const MCHAR* GetDir(int which) = 0;
    virtual void SetDir(int which, const char* path) = 0;

    // Class identity of the current production renderer (default scanline).
    virtual Class_ID GetCurrentRendererClassID() = 0;
    virtual void SetCurrentRendererClassID(Class_ID id) = 0;

    virtual TimeValue GetTime() = 0;
    virtual void SetTime(TimeValue t) = 0;
    // Animate mode: parameter writes set keys on animatable parameters.
    virtual BOOL IsAnimateOn() = 0;
    virtual void SetAnimateMode(BOOL on) = 0;

    // The scene's root node; its children are the scene's objects in the
    // order they were made.
    virtual INode* GetRootNode() = 0;
    // Host side: a new object under the root with an object ID, and removal
    // of every object.
    virtual INode* CreateSceneNode(const MCHAR* name, ULONG gbufId) = 0;
    virtual void DeleteAllSceneNodes() = 0;

    // The system log (see max/log_sys.h).
    virtual LogSys* Log() = 0;

    // Static interfaces registered through FPInterfaceDesc::LoadDescriptor.
    virtual FPInterface* GetInterface(Interface_ID id) = 0;
    virtual bool RegisterInterface(FPInterface* fpi) = 0;
    virtual void UnregisterInterface(FPInterface* fpi) = 0;
};

Interface* GetCOREInterface();
FPInterface* GetCOREInterface(Interface_ID id);
