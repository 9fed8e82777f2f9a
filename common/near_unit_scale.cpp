#include "common/near_unit_scale.h"

#include <cmath>

namespace patinova {
namespace near_unit_detail {

Table::Table() {
    const std::int32_t one = float_bits(1.0f);
    for (std::int32_t k = 0; k <= 2 * kSteps; ++k) {
        const std::int32_t bits = one - kSteps + k;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        // The root rounded to float, then its reciprocal.
        const float l = std::sqrt(x);
        scale[k] = 1.0f / l;
    }
}

const Table kTable;

}  // namespace near_unit_detail
}  // namespace patinova
