/*
 * Calls fn for the indices below count, through TBB or in a plain loop, and returns when the calls
 * are done.
 */
#include "parallel_pieces.h"

#if !defined(PV_PLAIN_THREADS)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif

namespace pv {

void for_each_piece(std::size_t count, const std::function<void(std::size_t)>& fn) {
#if !defined(PV_PLAIN_THREADS)
    if (count > 1) {
        // Grain size 1 lets TBB split the range down to single pieces.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) fn(i);
                          });
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) fn(i);
}

}  // namespace pv
