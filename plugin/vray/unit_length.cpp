#include "plugin/vray/unit_length.h"

#include <cmath>

namespace patinova {
namespace vray {
namespace detail {

UnitScaleTable::UnitScaleTable() {
    const std::int32_t one = float_bits(1.0f);
    for (std::int32_t k = 0; k <= 2 * kUnitSteps; ++k) {
        const std::int32_t bits = one - kUnitSteps + k;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        // As Normalize(): the root rounded to float, then its reciprocal.
        const float l = std::sqrt(x);
        scale[k] = 1.0f / l;
    }
}

const UnitScaleTable kUnitScaleTable;

}  // namespace detail
}  // namespace vray
}  // namespace patinova
