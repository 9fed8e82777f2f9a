#include "pv/texture_padding.h"

#include <algorithm>

namespace pv {

void pad_texture(int width, int height, int passes, std::vector<std::uint8_t>* filled,
                 const std::vector<std::vector<Color4f>*>& buffers) {
    const std::size_t w = std::size_t(width);
    std::vector<std::uint8_t> before;
    std::vector<std::size_t> fresh;
    std::vector<std::vector<Color4f>> values(buffers.size());
    for (int pass = 0; pass < passes; ++pass) {
        before = *filled;
        fresh.clear();
        for (std::size_t b = 0; b < buffers.size(); ++b) values[b].clear();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * w + std::size_t(x);
                if (before[i] != 0) continue;
                int n = 0;
                Color4f sum[16];
                const std::size_t nb = std::min<std::size_t>(buffers.size(), 16);
                for (std::size_t b = 0; b < nb; ++b) sum[b] = Color4f{};
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= width ||
                            yy >= height)
                            continue;
                        const std::size_t j = std::size_t(yy) * w + std::size_t(xx);
                        if (before[j] == 0) continue;
                        ++n;
                        for (std::size_t b = 0; b < nb; ++b) sum[b] = sum[b] + (*buffers[b])[j];
                    }
                }
                if (n == 0) continue;
                fresh.push_back(i);
                for (std::size_t b = 0; b < nb; ++b) values[b].push_back(sum[b] * (1.0f / float(n)));
            }
        }
        if (fresh.empty()) break;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            (*filled)[fresh[k]] = 1;
            for (std::size_t b = 0; b < std::min<std::size_t>(buffers.size(), 16); ++b)
                (*buffers[b])[fresh[k]] = values[b][k];
        }
    }
}

int default_padding(int size) {
    return std::max(2, size / 64);
}

}  // namespace pv
