/*
 * Announces an interface descriptor to the core and to its class descriptor, and withdraws it from
 * both when it is loaded again or destroyed.
 */
#include "max/fp_interface.h"

#include "max/class_desc2.h"
#include "max/core_interface.h"

FPInterfaceDesc::~FPInterfaceDesc() {
    if (registered_) GetCOREInterface()->UnregisterInterface(this);
    if (cd_ != nullptr) cd_->RemoveInterface(this);
}

bool FPInterfaceDesc::LoadDescriptor(Interface_ID id, const char* int_name, StringResID descr,
                                     ClassDesc* cd, USHORT flags) {
    // The old entries are withdrawn first, while the fields still describe them.
    if (registered_) GetCOREInterface()->UnregisterInterface(this);
    if (cd_ != nullptr) cd_->RemoveInterface(this);
    id_ = id;
    internalName_ = int_name ? int_name : "";
    descr_ = descr;
    cd_ = cd;
    flags_ = flags;
    registered_ = GetCOREInterface()->RegisterInterface(this);
    if (cd_ != nullptr) cd_->AddInterface(this);
    return registered_;
}
