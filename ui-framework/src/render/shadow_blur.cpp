/*
 * Builds the soft black mask that a box shadow is tinted from. blurred_box_mask draws the rounded
 * box with a margin, takes its alpha as floats, runs box_blur over rows and columns in turn and
 * stores the result in the shared cache under its shape, blur and scale.
 */
#include "render/shadow_blur.hpp"

#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "render/qt_convert.hpp"

namespace kui::detail {

namespace {

// One box-blur pass over the alpha channel along rows (horizontal) or columns.
void box_blur(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    // Results are written back in place, so each line is copied first; otherwise the window would
    // read values that are already blurred.
    std::vector<float> line(static_cast<std::size_t>(horizontal ? w : h));
    int n = horizontal ? w : h;
    int lines = horizontal ? h : w;
    float inv = 1.f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? a[static_cast<std::size_t>(l * w + i)]
                              : a[static_cast<std::size_t>(i * w + l)];
        };
        for (int i = 0; i < n; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < n)
                sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) {
            at(i) = sum * inv;
            int add = i + radius + 1;
            int drop = i - radius;
            if (add < n)
                sum += line[static_cast<std::size_t>(add)];
            if (drop >= 0)
                sum -= line[static_cast<std::size_t>(drop)];
        }
    }
}

}  // namespace

QImage blurred_box_mask(Size box, Corners<Pixels> radii, float blur_radius, float scale,
                        RenderCaches& caches) {
    // Every input that changes the mask has to be in the key. The colour is absent because the
    // caller applies it.
    std::string key = std::to_string(box.width) + ',' + std::to_string(box.height) + ',' +
                      std::to_string(radii.top_left) + ',' + std::to_string(radii.top_right) + ',' +
                      std::to_string(radii.bottom_right) + ',' + std::to_string(radii.bottom_left) +
                      ',' + std::to_string(blur_radius) + '@' + std::to_string(scale);
    if (auto it = caches.shadows.find(key); it != caches.shadows.end())
        return it->second;

    float margin = blur_margin(blur_radius);
    int w = std::max(1, static_cast<int>(std::ceil((box.width + 2 * margin) * scale)));
    int h = std::max(1, static_cast<int>(std::ceil((box.height + 2 * margin) * scale)));
    QImage shape(w, h, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.fillPath(rounded_rect(QRectF(margin, margin, box.width, box.height), radii), Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[static_cast<std::size_t>(y * w + x)] = qAlpha(row[x]) / 255.f;
    }
    // Three box blurs approximate a Gaussian whose sigma is half the blur radius.
    float sigma = blur_radius * scale / 2;
    // A blur of 8 at scale 2 gives sigma 8; the square root of 257 is about 16, and half of that
    // rounds to a radius of 8. The minimum of 1 keeps a tiny blur from being skipped.
    int r = std::max(1, static_cast<int>(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        box_blur(alpha, w, h, r, true);
        box_blur(alpha, w, h, r, false);
    }
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Rounding errors in the running sum can push a value slightly out of range, so it is
            // clamped to a byte.
            int a = std::clamp(
                static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y * w + x)] * 255)), 0,
                255);
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    caches.shadows.emplace(std::move(key), mask);
    return mask;
}

}  // namespace kui::detail
