// Function-publishing interfaces: BaseInterface, FPInterfaceDesc, FPStaticInterface.
//
// A static interface lives inside its class descriptor. LoadDescriptor gives
// it its id and internal name and registers it with the core (so
// GetCOREInterface(id) finds it) and with the owning class descriptor; the
// destructor removes both registrations. The stand-in publishes no function
// tables: the interfaces answer through their virtual operations.
//
// Thread safety: registration on the main thread (static initialisation).
#pragma once

#include <string>

#include "max/max_types.h"

class ClassDesc;

class BaseInterface {
  public:
    virtual ~BaseInterface() = default;
    virtual Interface_ID GetID() = 0;
};

class FPInterface : public BaseInterface {};

class FPInterfaceDesc : public FPInterface {
  public:
    FPInterfaceDesc() = default;
    ~FPInterfaceDesc() override;
    FPInterfaceDesc(const FPInterfaceDesc&) = delete;
    FPInterfaceDesc& operator=(const FPInterfaceDesc&) = delete;

    // Sets id, name, localised-name string (0 none), owner and flags and
    // registers the interface. The trailing descriptor list of the host is
    // empty in this stand-in. False when an interface with this id is already
    // registered with the core.
    bool LoadDescriptor(Interface_ID id, const char* int_name, StringResID descr, ClassDesc* cd,
                        USHORT flags);

    Interface_ID GetID() override { return id_; }
    const std::string& InternalName() const { return internalName_; }
    StringResID Description() const { return descr_; }
    ClassDesc* OwnerClassDesc() const { return cd_; }
    USHORT Flags() const { return flags_; }

  private:
    Interface_ID id_;
    std::string internalName_;
    StringResID descr_ = 0;
    ClassDesc* cd_ = nullptr;
    USHORT flags_ = 0;
    bool registered_ = false;
};

class FPStaticInterface : public FPInterfaceDesc {};
