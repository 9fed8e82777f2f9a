// The browser icons: three 11 x 11 icons side by side (inactive, active,
// disabled): a small brick wall with a dark streak below its ledge, drawn in
// grey, in colour and in light grey. The mask is 0 (opaque) inside the wall.
#include "plugin/resources/bitmap_resources.h"

#include <array>
#include <cstdint>

namespace patinova {

namespace {

constexpr int kW = 33, kH = 11, kIcon = 11;

struct Pixels {
    std::array<std::uint8_t, kW * kH * 3> icons{};
    std::array<std::uint8_t, kW * kH * 3> mask{};
};

Pixels Draw() {
    Pixels p;
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kIcon; ++x) {
                bool inside = x >= 1 && x <= 9 && y >= 1 && y <= 9;
                bool ledge = y == 3 && inside;
                bool streak = inside && y > 3 && (x == 3 || x == 6) && y < 8;
                bool joint = inside && !ledge && (y % 3 == 0 || (x + (y / 3) * 2) % 4 == 0);
                int r = 255, g = 255, b = 255;
                if (inside) {
                    r = 196, g = 120, b = 90;  // brick
                    if (joint) r = g = b = 210;
                    if (ledge) r = g = b = 160;
                    if (streak) r = 70, g = 60, b = 55;
                }
                if (k == 0) {  // inactive: grey
                    int l = (r * 30 + g * 59 + b * 11) / 100;
                    r = g = b = l;
                } else if (k == 2) {  // disabled: light grey
                    int l = (r * 30 + g * 59 + b * 11) / 100;
                    r = g = b = 128 + l / 2;
                }
                std::size_t i = (static_cast<std::size_t>(y) * kW + k * kIcon + x) * 3;
                p.icons[i + 0] = static_cast<std::uint8_t>(b);
                p.icons[i + 1] = static_cast<std::uint8_t>(g);
                p.icons[i + 2] = static_cast<std::uint8_t>(r);
                std::uint8_t m = inside ? 0 : 255;
                p.mask[i + 0] = p.mask[i + 1] = p.mask[i + 2] = m;
            }
        }
    }
    return p;
}

const Pixels& Icons() {
    static const Pixels p = Draw();
    return p;
}

}  // namespace

const PvBitmapResource* BitmapTable() {
    static const PvBitmapResource table[] = {
        {kIdbBrowserIcons, kW, kH, Icons().icons.data()},
        {kIdbBrowserIconsMask, kW, kH, Icons().mask.data()},
    };
    return table;
}

int BitmapTableSize() {
    return 2;
}

}  // namespace patinova
