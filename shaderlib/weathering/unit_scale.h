// The shader library's unit scale: the scene length of one millimetre. Every
// shading call stores its record's "mmToInternal" here first.
//
// Thread safety: relaxed atomic store and load; every call stores the same
// scene value, so no ordering is needed.
#pragma once

namespace patinova {
namespace weathering {

void store_unit_scale(float mm);
float unit_scale();

}  // namespace weathering
}  // namespace patinova
