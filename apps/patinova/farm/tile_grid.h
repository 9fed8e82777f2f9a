// How a frame is split into tiles: "CxR" columns by rows, each tile a
// half-open pixel window; column and row edges are at floor(i * size / n), so
// the tiles cover the frame exactly once.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <string>
#include <vector>

namespace patinova_farm {

struct TileWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // columns x0..x1-1, rows y0..y1-1
    bool operator==(const TileWindow& o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

struct TileGrid {
    int columns = 1, rows = 1;
};

// "4x4" (also "4X4"); 1 to 256 in each direction. False with a text otherwise.
bool parse_tile_grid(const std::string& text, TileGrid* grid, std::string* error);

// The tiles of a width x height frame, row by row from the top left. False
// when the frame has fewer pixels than tiles in a direction.
bool split_frame(int width, int height, const TileGrid& grid, std::vector<TileWindow>* tiles,
                 std::string* error);

// Which of a frame's task groups tile (row by row from the top left) falls
// in, for tasks of about tiles_per_task tiles each that cover rectangles:
// whole rows, tiles_per_task / columns of them, when it is at least a row,
// else pieces of tiles_per_task tiles of one row (the last of a row may be
// smaller). Groups are numbered from 0 in tile order.
int tile_group(const TileGrid& grid, int tile, int tiles_per_task);

// "x0,y0,x1,y1", as `patinova render --region` reads it.
std::string region_text(const TileWindow& w);

}  // namespace patinova_farm
