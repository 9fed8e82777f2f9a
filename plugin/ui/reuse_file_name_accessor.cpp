/*
 * Forwards a newly set reuse file name to the open reuse rollout: the bare name goes to
 * g_ReuseRolloutProc, the full name to the parameter's control. Another parameter ID, or a missing
 * owner, block or rollout, ends the call before either is touched.
 */
#include "plugin/ui/reuse_file_name_accessor.h"

#include "max/param_block2.h"
#include "max/param_map2.h"
#include "max/split_filename.h"
#include "plugin/params/param_ids.h"
#include "plugin/params/wire_ids.h"
#include "plugin/ui/rollout_procs.h"

ReuseFileNameAccessor g_ReuseFileNameAccessor;

void ReuseFileNameAccessor::Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int /*tabIndex*/,
                                TimeValue /*t*/) {
    constexpr ParamID kFilename = patinova::pid::kPatinovaFilename;
    if (id != kFilename || owner == nullptr) return;
    IParamBlock2* block = owner->GetParamBlockByID(patinova::wire::kParamBlockID);
    if (block == nullptr) return;
    // The file-name control lives in the reuse rollout; no open rollout, no update.
    IParamMap2* map = block->GetMap(patinova::wire::kRolloutReuse);
    if (map == nullptr) return;
    MSTR file, ext;
    // The null argument drops the directory part, which neither use below needs separately.
    SplitFilename(v.s, nullptr, &file, &ext);
    g_ReuseRolloutProc.SetDisplayName(file + ext);
    map->SetText(kFilename, v.s.c_str());
}
