#include "render/primitive_reach.hpp"

#include <cmath>

#include "render/qt_convert.hpp"
#include "render/shadow_blur.hpp"
#include "text/shaped_line_data.hpp"

namespace kui::detail {

namespace {

// An antialiased edge touches the pixel beyond it.
constexpr qreal edge_reach_px = 1;
// A miter join reaches up to twice the pen width from its point (Qt's default miter limit, which
// the painter keeps); caps reach less.
constexpr qreal stroke_reach_widths = 2;

QRectF grown(const QRectF& box, qreal by) {
    return box.adjusted(-by, -by, by, by);
}

QRectF reach_of(const QuadPrimitive& quad) {
    return grown(to_qrect(quad.bounds), edge_reach_px);
}

QRectF reach_of(const ShadowPrimitive& s) {
    const BoxShadow& shadow = s.shadow;
    qreal spread = shadow.spread_radius;
    if (shadow.blur_radius > 0)
        spread += blur_margin(shadow.blur_radius);
    return grown(to_qrect(s.bounds.offset(shadow.offset)), spread + edge_reach_px);
}

QRectF reach_of(const PathPrimitive& path) {
    const qreal stroke = path.stroke ? path.stroke->width * stroke_reach_widths : 0;
    return grown(to_qrect(path.path.bounds()), stroke + edge_reach_px);
}

std::optional<QRectF> reach_of(const TextPrimitive& text) {
    const ShapedLineData* data = text.line.data();
    if (!data)
        return QRectF();
    // Glyphs sit centred in the line box and may overhang their advance (italics, accents); a
    // font size around the box holds them and the underline.
    const qreal box = data->ascent + data->descent;
    const qreal top = text.origin.y + (text.line_height - box) / 2;
    return grown(QRectF(text.origin.x, top, data->width, box), data->font_size + edge_reach_px);
}

QRectF reach_of(const SvgPrimitive& svg) {
    QRectF box = to_qrect(svg.bounds);
    if (svg.rotation_radians != 0) {
        // Turned about its centre, the icon stays within the circle through its corners.
        const qreal radius = std::hypot(box.width(), box.height()) / 2;
        box = QRectF(box.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    }
    return grown(box, edge_reach_px);
}

std::optional<QRectF> reach_of(const ImagePrimitive& image) {
    if (image.rotation_degrees != 0)
        return std::nullopt;
    return grown(to_qrect(image.bounds), edge_reach_px);
}

QRectF reach_of(const LayerPrimitive& layer) {
    return grown(to_qrect(layer.bounds), edge_reach_px);
}

template <class T>
std::optional<QRectF> reach_of(const T&) {
    return std::nullopt;
}

}  // namespace

std::optional<QRectF> primitive_reach(const Primitive& item) {
    return std::visit([](const auto& prim) -> std::optional<QRectF> { return reach_of(prim); },
                      item);
}

}  // namespace kui::detail
