/*
 * Keeps a parameter block's definitions in insertion order and translates between ids, names and
 * positions by linear search. AddParam refuses an id that is already present, but it does not
 * check names, so a name lookup returns the first match. Lookups report a miss with -1 or nullptr.
 * SetClassDesc ties the descriptor to its owner, either from the constructor or later.
 */
#include "max/param_block_desc2.h"

#include <strings.h>

#include "max/class_desc2.h"

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* name, StringResID local, ClassDesc2* owner,
                                 int f, int ver, int ref)
    : ID(id), int_name(name ? name : ""), local_name(local), flags(f), version(ver), ref_no(ref) {
    // Runs after the member initialisers, so the owner receives a descriptor with its id and names
    // set but no AddParam call made yet.
    if (owner != nullptr) SetClassDesc(owner);
}

ParamBlockDesc2::~ParamBlockDesc2() = default;

bool ParamBlockDesc2::AddParam(const ParamDef& def) {
    if (IDtoIndex(def.id) >= 0) return false;
    paramdefs.push_back(def);
    return true;
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (paramdefs[i].id == id) return i;
    return -1;
}

ParamID ParamBlockDesc2::IndextoID(int index) const {
    if (index < 0 || index >= Count()) return -1;
    return paramdefs[index].id;
}

const ParamDef* ParamBlockDesc2::GetParamDefByID(ParamID id) const {
    int i = IDtoIndex(id);
    return i < 0 ? nullptr : &paramdefs[i];
}

int ParamBlockDesc2::NameToIndex(const char* name) const {
    if (name == nullptr) return -1;
    for (int i = 0, n = Count(); i < n; ++i)
        if (paramdefs[i].int_name == name) return i;
    return -1;
}

int ParamBlockDesc2::NameToIndexNoCase(const char* name) const {
    if (name == nullptr) return -1;
    for (int i = 0, n = Count(); i < n; ++i)
        if (strcasecmp(paramdefs[i].int_name.c_str(), name) == 0) return i;
    return -1;
}

const ParamRollout* ParamBlockDesc2::GetRollout(MapID id) const {
    for (const ParamRollout& r : rollouts)
        if (r.id == id) return &r;
    return nullptr;
}

void ParamBlockDesc2::SetClassDesc(ClassDesc2* owner) {
    cd = owner;
    if (owner != nullptr) owner->AddParamBlockDesc(this);
}

// Rollouts sharing the id all get proc, while GetRollout returns just the first; an unknown id
// changes nothing.
void ParamBlockDesc2::SetUserDlgProc(MapID id, ParamMap2UserDlgProc* proc) {
    for (ParamRollout& r : rollouts)
        if (r.id == id) r.dlgProc = proc;
}
