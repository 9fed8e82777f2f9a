/*
 * Builds a display name from instance and class names: "Map1 ( Noise )".
 */
#include "max/texmap.h"

MSTR MtlBase::GetFullName() {
    MSTR cls;
    GetClassName(cls);
    return name_ + " ( " + cls + " )";
}
