#include "pv/texture_padding.h"

#include <algorithm>

namespace pv {

void pad_texture(int width, int height, int passes, std::vector<std::uint8_t>* filled,
                 const std::vector<std::vector<Color4f>*>& buffers) {
    const std::size_t w = std::size_t(width);
    const std::size_t nb = std::min<std::size_t>(buffers.size(), 16);
    std::vector<std::uint8_t>& f = *filled;
    // The empty texels a pass looks at: every one in the first pass, then
    // only the empty neighbours of the texels the pass before filled (no
    // other texel can have gained a filled neighbour), so a pass costs the
    // band it fills, not the whole texture. Texels are marked filled only
    // after the pass, so each pass sees the texture as it was before it.
    std::vector<std::size_t> candidates, fresh;
    std::vector<std::vector<Color4f>> values(nb);
    for (int pass = 0; pass < passes; ++pass) {
        fresh.clear();
        for (std::size_t b = 0; b < nb; ++b) values[b].clear();
        const std::size_t count = pass == 0 ? f.size() : candidates.size();
        for (std::size_t c = 0; c < count; ++c) {
            const std::size_t i = pass == 0 ? c : candidates[c];
            if (f[i] != 0) continue;
            const int x = int(i % w), y = int(i / w);
            int n = 0;
            Color4f sum[16];
            for (std::size_t b = 0; b < nb; ++b) sum[b] = Color4f{};
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= width || yy >= height)
                        continue;
                    const std::size_t j = std::size_t(yy) * w + std::size_t(xx);
                    if (f[j] == 0) continue;
                    ++n;
                    for (std::size_t b = 0; b < nb; ++b) sum[b] = sum[b] + (*buffers[b])[j];
                }
            }
            if (n == 0) continue;
            fresh.push_back(i);
            for (std::size_t b = 0; b < nb; ++b) values[b].push_back(sum[b] * (1.0f / float(n)));
        }
        if (fresh.empty()) break;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            f[fresh[k]] = 1;
            for (std::size_t b = 0; b < nb; ++b) (*buffers[b])[fresh[k]] = values[b][k];
        }
        // The next pass: the empty neighbours of the texels just filled.
        candidates.clear();
        for (const std::size_t i : fresh) {
            const int x = int(i % w), y = int(i / w);
            for (int yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1); ++xx) {
                    const std::size_t j = std::size_t(yy) * w + std::size_t(xx);
                    if (f[j] == 0) candidates.push_back(j);
                }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
}

int default_padding(int size) {
    return std::max(2, size / 64);
}

}  // namespace pv
