// Parameter accessor: code the host calls when a parameter that carries it is
// read or written.
//
// Thread safety: called on the main thread, inside parameter writes.
#pragma once

#include "max/interval.h"
#include "max/max_types.h"
#include "max/param_types.h"

class ReferenceMaker;

class PBAccessor {
  public:
    virtual ~PBAccessor() = default;
    // Called when the value is read; may change the value handed out.
    virtual void Get(PB2Value& /*v*/, ReferenceMaker* /*owner*/, ParamID /*id*/, int /*tabIndex*/,
                     TimeValue /*t*/, Interval& /*valid*/) {}
    // Called when the value is set, before it is stored; may change it.
    virtual void Set(PB2Value& /*v*/, ReferenceMaker* /*owner*/, ParamID /*id*/, int /*tabIndex*/,
                     TimeValue /*t*/) {}
    virtual BOOL KeyFrameAtTime(ReferenceMaker* /*owner*/, ParamID /*id*/, int /*tabIndex*/,
                                TimeValue /*t*/) {
        return FALSE;
    }
    virtual MSTR GetLocalName(ReferenceMaker* /*owner*/, ParamID /*id*/, int /*tabIndex*/) {
        return MSTR();
    }
    virtual void TabChanged(ReferenceMaker* /*owner*/, ParamID /*id*/) {}
    virtual void DeleteThis() {}
};
