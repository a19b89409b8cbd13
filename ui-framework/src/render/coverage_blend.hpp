#pragma once
// The last step of the fast rasterisers: a premultiplied colour blended source-over onto a
// premultiplied pixel at the coverage worked out for it.

#include <QColor>
#include <algorithm>

namespace kui::detail {

// `src` is the colour's red, green and blue premultiplied and scaled to 0..255, then its alpha
// (0..1); `c` the pixel's coverage (0..1).
inline void blend_covered(QRgb& dst, const float src[4], float c) {
    const float a = src[3] * c;
    if (a <= 0)
        return;
    const float keep = 1 - a;
    const int r = static_cast<int>(src[0] * c + qRed(dst) * keep + 0.5f);
    const int g = static_cast<int>(src[1] * c + qGreen(dst) * keep + 0.5f);
    const int b = static_cast<int>(src[2] * c + qBlue(dst) * keep + 0.5f);
    const int al = static_cast<int>(a * 255 + qAlpha(dst) * keep + 0.5f);
    dst = qRgba(std::min(r, 255), std::min(g, 255), std::min(b, 255), std::min(al, 255));
}

}  // namespace kui::detail
