// Scene nodes: the objects of the scene under one root node, each with a
// name and an object ID (its G-buffer channel; 0 when none was given).
//
// Thread safety: main thread only.
#pragma once

#include "max/max_types.h"

class INode {
  public:
    virtual ~INode() = default;
    virtual const MCHAR* GetName() = 0;
    // The object ID (G-buffer channel).
    virtual ULONG GetGBufID() = 0;
    virtual void SetGBufID(ULONG id) = 0;
    virtual int NumberOfChildren() = 0;
    // Null outside 0 .. NumberOfChildren() - 1.
    virtual INode* GetChildNode(int i) = 0;
};
