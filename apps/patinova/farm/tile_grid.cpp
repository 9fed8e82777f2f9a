/*
 * Turns a tile grid given as text into pixel windows and assigns tiles to tasks. parse_tile_grid
 * checks the text, split_frame cuts a frame into windows row by row, and tile_group works on
 * positions in that same order, so the two must agree on it.
 */
#include "tile_grid.h"

#include <cstdint>
#include <cstdlib>

namespace patinova_farm {

namespace {

// At most three digits reach atoi, so it cannot overflow. Leading zeros pass ("004" is 4), while
// signs and spaces fail the digit test.
bool parse_count(const std::string& s, int* value) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    *value = std::atoi(s.c_str());
    return *value >= 1 && *value <= 256;
}

}  // namespace

bool parse_tile_grid(const std::string& text, TileGrid* grid, std::string* error) {
    const std::size_t x = text.find_first_of("xX");
    TileGrid g;
    if (x == std::string::npos || !parse_count(text.substr(0, x), &g.columns) ||
        !parse_count(text.substr(x + 1), &g.rows)) {
        *error = "--tiles '" + text + "': expected COLUMNSxROWS, e.g. 4x4 (1 to 256 each)";
        return false;
    }
    *grid = g;
    return true;
}

bool split_frame(int width, int height, const TileGrid& grid, std::vector<TileWindow>* tiles,
                 std::string* error) {
    // Guarantees every tile at least one pixel each way.
    if (grid.columns > width || grid.rows > height) {
        *error = "--tiles " + std::to_string(grid.columns) + "x" + std::to_string(grid.rows) +
                 ": the frame of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels has fewer pixels than tiles";
        return false;
    }
    tiles->clear();
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.columns; ++c) {
            // Neighbours compute their shared edge with the same formula, so no gap or overlap can
            // arise: width 10 in 4 columns gives edges 0, 2, 5, 7, 10. The product is 64-bit
            // because it can exceed int before the division.
            TileWindow w;
            w.x0 = int(std::int64_t(c) * width / grid.columns);
            w.x1 = int(std::int64_t(c + 1) * width / grid.columns);
            w.y0 = int(std::int64_t(r) * height / grid.rows);
            w.y1 = int(std::int64_t(r + 1) * height / grid.rows);
            tiles->push_back(w);
        }
    }
    return true;
}

std::string region_text(const TileWindow& w) {
    return std::to_string(w.x0) + "," + std::to_string(w.y0) + "," + std::to_string(w.x1) + "," +
           std::to_string(w.y1);
}

int tile_group(const TileGrid& grid, int tile, int tiles_per_task) {
    const int row = tile / grid.columns, column = tile % grid.columns;
    // With 4 columns and 10 tiles per task, a group is 2 whole rows, so tile 13 (row 3) is in
    // group 1.
    if (tiles_per_task >= grid.columns) return row / (tiles_per_task / grid.columns);
    // Rounded up to count a short last piece: 4 columns by 3 gives 2 groups a row, so tile 7 (row
    // 1, column 3) is in group 1 * 2 + 1 = 3. tiles_per_task must be at least 1.
    const int per_row = (grid.columns + tiles_per_task - 1) / tiles_per_task;
    return row * per_row + column / tiles_per_task;
}

}  // namespace patinova_farm
