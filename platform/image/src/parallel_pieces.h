// Running independent pieces of one job (the pieces of an image being
// encoded) on TBB's workers, the calling thread taking part. Each piece is
// run exactly once; which thread runs it and in what order is not fixed, so
// pieces must not depend on each other. One piece, and ThreadSanitizer
// builds (see tile_scheduler.cpp), run on the calling thread in order.
//
// Thread safety: may be called from any thread; fn is called concurrently.
#pragma once

#include <cstddef>
#include <functional>

namespace pv {

void for_each_piece(std::size_t count, const std::function<void(std::size_t)>& fn);

}  // namespace pv
