/*
 * Draws a plotted line by reducing it to one vertical span per device column, then blending each
 * span once. After the checks that may refuse the line, a first pass over the segments widens the
 * spans of the columns they cross, and a second pass over the columns adds the line width, cuts to
 * the clip and blends. The target is not written before the second pass, so a refusal leaves it
 * untouched.
 */
#include "render/thin_plot_line.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kui::detail {

namespace {

// Starts inverted, so the first add() sets both ends and a column no segment reached still reads
// as empty.
struct Span {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    void add(float y) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    bool empty() const { return lo > hi; }
};

// Source-over of a premultiplied colour at coverage `c` (0..1) onto a premultiplied pixel.
inline void blend(QRgb& dst, const float src[4], float c) {
    // src holds colours already multiplied by alpha and scaled to 255, but its alpha is 0..1.
    // Opaque white at coverage 0.5 over opaque black gives 127.5 + 0 + 0.5, so 128, and alpha
    // stays 255.
    float a = src[3] * c;
    if (a <= 0)
        return;
    float keep = 1 - a;
    int r = static_cast<int>(src[0] * c + qRed(dst) * keep + 0.5f);
    int g = static_cast<int>(src[1] * c + qGreen(dst) * keep + 0.5f);
    int b = static_cast<int>(src[2] * c + qBlue(dst) * keep + 0.5f);
    int al = static_cast<int>(a * 255 + qAlpha(dst) * keep + 0.5f);
    dst = qRgba(std::min(r, 255), std::min(g, 255), std::min(b, 255), std::min(al, 255));
}

}  // namespace

bool paint_thin_plot_line(QImage& target, const QTransform& transform, const QRectF& clip,
                          const std::vector<PathCommand>& points, Hsla color, float device_width,
                          float opacity) {
    if (points.size() < 2 || transform.type() > QTransform::TxScale)
        return false;
    if (target.format() != QImage::Format_ARGB32_Premultiplied &&
        target.format() != QImage::Format_RGB32)
        return false;
    const float sx = static_cast<float>(transform.m11()), sy = static_cast<float>(transform.m22());
    const float dx = static_cast<float>(transform.dx()), dy = static_cast<float>(transform.dy());
    // A zero or mirrored x scale would break the left-to-right order the column walk relies on; sy
    // may be negative, since a span orders its heights itself.
    if (sx <= 0)
        return false;
    // Points with a non-finite x are passed over, so the order must also hold across a gap. Equal
    // x values are accepted as vertical steps.
    float prev = -std::numeric_limits<float>::infinity();
    for (const PathCommand& p : points) {
        if (std::isfinite(p.p.x) && p.p.x < prev)
            return false;
        if (std::isfinite(p.p.x))
            prev = p.p.x;
    }

    QRectF bounds = clip.intersected(QRectF(0, 0, target.width(), target.height()));
    // Nothing visible counts as painted, so the caller gets true and needs no other path.
    if (bounds.isEmpty())
        return true;
    // Columns run from col0 up to but not including col1, and spans is indexed by c - col0.
    const int col0 = static_cast<int>(std::floor(bounds.left()));
    const int col1 = static_cast<int>(std::ceil(bounds.right()));
    const float row_top = static_cast<float>(bounds.top());
    const float row_bottom = static_cast<float>(bounds.bottom());
    std::vector<Span> spans(static_cast<std::size_t>(col1 - col0));
    float x_min = std::numeric_limits<float>::infinity(), x_max = -x_min;

    // Every column a segment passes through is covered between the segment's heights at the
    // column's edges (or at the segment's ends, inside the column).
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        float x0 = points[i].p.x * sx + dx, y0 = points[i].p.y * sy + dy;
        float x1 = points[i + 1].p.x * sx + dx, y1 = points[i + 1].p.y * sy + dy;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            continue;  // a gap in the data breaks the line
        // Taken before clipping, so only the true ends of the line get partial coverage, not the
        // places where the clip cuts it.
        x_min = std::min(x_min, x0);
        x_max = std::max(x_max, x1);
        int c_first = std::max(col0, static_cast<int>(std::floor(x0)));
        int c_last = std::min(col1 - 1, static_cast<int>(std::floor(x1)));
        // A segment from (0.5, 10) to (2.5, 14) has slope 2 and adds 10..11 to column 0, 11..13 to
        // column 1 and 13..14 to column 2. A vertical one has no slope to divide for and puts both
        // its heights in its single column.
        float slope = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0;
        for (int c = c_first; c <= c_last; ++c) {
            Span& span = spans[static_cast<std::size_t>(c - col0)];
            if (x1 <= x0) {
                span.add(y0);
                span.add(y1);
                continue;
            }
            float a = std::max(x0, static_cast<float>(c));
            float b = std::min(x1, static_cast<float>(c + 1));
            span.add(y0 + (a - x0) * slope);
            span.add(y0 + (b - x0) * slope);
        }
    }

    Rgba rgba = to_rgba(color);
    float alpha = rgba.a * std::clamp(opacity, 0.f, 1.f);
    // Premultiplied and scaled the way blend() expects: colours to 255, alpha left in 0..1.
    const float src[4] = {rgba.r * alpha * 255, rgba.g * alpha * 255, rgba.b * alpha * 255, alpha};
    const float half = device_width / 2;
    uchar* bits = target.bits();  // the painter's own buffer: no copy while it is not shared
    const qsizetype stride = target.bytesPerLine();
    for (int c = col0; c < col1; ++c) {
        const Span& span = spans[static_cast<std::size_t>(c - col0)];
        if (span.empty())
            continue;
        // Partly covered end columns, and the ink of a sloped line kept to its true area.
        float cover_x =
            std::clamp(std::min(x_max, c + 1.f) - std::max(x_min, static_cast<float>(c)), 0.f, 1.f);
        // A line narrower than a column in total keeps full strength; a purely vertical one would
        // otherwise get zero coverage and vanish.
        if (x_max - x_min < 1)
            cover_x = 1;
        float rise = span.hi - span.lo;
        // The span is painted rise + device_width tall, more than the line's own area on a slope,
        // so the coverage is thinned to match. Width 1 and rise 3 give sqrt(10) / 4, about 0.79; a
        // flat line gives exactly 1.
        float ink = device_width * std::sqrt(1 + rise * rise) / (rise + device_width);
        float top = std::max(span.lo - half, row_top);
        float bottom = std::min(span.hi + half, row_bottom);
        if (bottom <= top)
            continue;
        for (int r = static_cast<int>(std::floor(top)); r < static_cast<int>(std::ceil(bottom));
             ++r) {
            // The part of this row inside the band: from 2.25 to 3.5, row 2 gets 0.75 and row 3
            // gets 0.5.
            float cover_y = std::min(bottom, r + 1.f) - std::max(top, static_cast<float>(r));
            if (cover_y <= 0)
                continue;
            QRgb* row = reinterpret_cast<QRgb*>(bits + stride * r);
            // ink can pass 1 for widths above one pixel (width 2 and rise 2 give about 1.12),
            // hence the cap.
            blend(row[c], src, std::min(1.f, cover_y * cover_x * ink));
        }
    }
    return true;
}

}  // namespace kui::detail
