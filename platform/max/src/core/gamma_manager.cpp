/*
 * Holds the process-wide gamma settings; zero, negative and NaN values are refused and leave the
 * old value in place.
 */
#include "max/gamma_manager.h"

GammaMgr gammaMgr;

namespace {
bool set_gamma(float g, float* field) {
    if (!(g > 0.0f)) return false;
    *field = g;
    return true;
}
}  // namespace

bool GammaMgr::SetFileInGamma(float g) {
    return set_gamma(g, &fileInGamma);
}
bool GammaMgr::SetFileOutGamma(float g) {
    return set_gamma(g, &fileOutGamma);
}
bool GammaMgr::SetDisplayGamma(float g) {
    return set_gamma(g, &dispGamma);
}
