// Splits an image into square tiles and runs a function on each tile with TBB.
//
// The tiles and their pixels are fixed by the image size and the tile size
// alone; which thread runs a tile does not change what is computed as long as
// the per-pixel work depends only on the pixel's coordinates. That keeps a
// render identical whatever the thread count.
//
// Thread safety: run_tiles() blocks until every tile is done; the function is
// called from up to `threads` threads at once. The thread limit is process
// wide while a run lasts (concurrent runs share the smallest limit).
#pragma once

#include <functional>

#include "pv/pixel_window.h"

namespace pv {

struct Tile {
    int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1)
    int index;           // row-major tile number
    int thread;          // 0 .. threads-1, the worker running the tile
};

int tile_count(int width, int height, int tile_size);
// Tile number index (row-major) of the image, run by worker thread.
Tile tile_at(int index, int width, int height, int tile_size, int thread);
// threads <= 0: all hardware threads. The function returns false to stop the
// run (tiles not yet started are skipped); run_tiles() then returns false.
// Tiles are started in the order 0, s, 2s, ... (mod count) with the stride
// s = scatter_stride(count), not row by row: every stretch of finished tiles
// then samples the whole frame, so the finished fraction follows the work
// done (a frame's sky and its busiest rows no longer come in one block) and
// time-left estimates made from it hold.
bool run_tiles(int width, int height, int tile_size, int threads,
               const std::function<bool(const Tile&)>& fn);
// The tiles of a frame's grid (tile corners at multiples of tile_size from
// the frame's top left) that overlap window, each clipped to the window; a
// pixel of the window sees the same tile neighbours as in the whole frame.
// Tiles are numbered row-major among these.
int tile_count(const PixelWindow& window, int tile_size);
Tile tile_at(int index, const PixelWindow& window, int tile_size, int thread);
bool run_tiles(const PixelWindow& window, int tile_size, int threads,
               const std::function<bool(const Tile&)>& fn);
// The stride run_tiles() steps through count tiles with: coprime to count
// (each tile once), near count / golden ratio (consecutive tiles far apart).
int scatter_stride(int count);
// The number of threads run_tiles() uses for `threads`.
int resolve_thread_count(int threads);

}  // namespace pv
