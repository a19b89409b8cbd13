#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/path.hpp"

namespace kui::detail {

inline QColor to_qcolor(Hsla c) {
    Rgba r = to_rgba(c);
    return QColor::fromRgbF(r.r, r.g, r.b, r.a);
}

inline QRectF to_qrect(const Bounds& b) {
    return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}

QPainterPath to_qpath(const Path& path);
// A rectangle with its own radius at each corner (radii limited to half the shorter side).
QPainterPath rounded_rect(const QRectF& r, Corners<Pixels> radii);

}  // namespace kui::detail
