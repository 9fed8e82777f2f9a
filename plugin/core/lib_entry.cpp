// The four entry points through which the host loads the library.
#include "max/max_types.h"
#include "plugin/core/patinova_class_desc.h"
#include "plugin/params/plugin_module.h"

#define PATINOVA_EXPORT extern "C" __attribute__((visibility("default")))

PATINOVA_EXPORT const MCHAR* LibDescription() {
    return patinova::GetString(patinova::kIdsLibDescription);
}

PATINOVA_EXPORT int LibNumberClasses() {
    return 1;
}

PATINOVA_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? static_cast<ClassDesc2*>(patinova::GetPatinovaDesc()) : nullptr;
}

PATINOVA_EXPORT ULONG LibVersion() {
    return VERSION_3DSMAX;
}
