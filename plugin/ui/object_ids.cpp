#include "plugin/ui/object_ids.h"

#include <vector>

#include "max/core_interface.h"
#include "max/inode.h"
#include "max/maxscript.h"

namespace patinova {

const char* const kObjectIdScript =
    "setWaitCursor() \n"
    " for u = 1 to objects.count do ( if (objects[u].gbufferchannel == 0) do ( "
    "objects[u].gbufferchannel = u ) ) \n"
    " setArrowCursor() ";

namespace {

// The scene's objects in the order the script's "objects" lists them: every
// node below the root, depth first, in the order they were made.
void Collect(INode* node, std::vector<INode*>* out) {
    for (int i = 0, n = node->NumberOfChildren(); i < n; ++i) {
        INode* child = node->GetChildNode(i);
        if (child == nullptr) continue;
        out->push_back(child);
        Collect(child, out);
    }
}

}  // namespace

void AddObjectIDs() {
    if (IsScriptEngineAvailable()) {
        ExecuteMAXScriptScript(kObjectIdScript, FALSE, nullptr);
        return;
    }
    INode* root = GetCOREInterface()->GetRootNode();
    if (root == nullptr) return;
    std::vector<INode*> objects;
    Collect(root, &objects);
    for (std::size_t u = 0; u < objects.size(); ++u)
        if (objects[u]->GetGBufID() == 0) objects[u]->SetGBufID(static_cast<ULONG>(u + 1));
}

}  // namespace patinova
