// Accessor of the reuse file-name parameter (PatinovaFilename, id 81): when
// the name is set while the reuse rollout is open, the rollout shows the bare
// file name and the control the full name. The stored value is not changed.
//
// Thread safety: main thread only (inside parameter writes).
#pragma once

#include "max/pb_accessor.h"

class ReuseFileNameAccessor : public PBAccessor {
  public:
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;
    void DeleteThis() override {}  // static instance
};

extern ReuseFileNameAccessor g_ReuseFileNameAccessor;
