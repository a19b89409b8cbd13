/*
 * Turns the toolkit's paths and corner radii into Qt painter paths, leaving the fill rule and the
 * painting to the caller.
 */
#include "render/qt_convert.hpp"

#include <algorithm>

namespace kui::detail {

QPainterPath to_qpath(const Path& path) {
    QPainterPath out;
    for (const PathCommand& c : path.commands()) {
        switch (c.kind) {
            case PathCommand::Kind::move_to:
                out.moveTo(c.p.x, c.p.y);
                break;
            case PathCommand::Kind::line_to:
                out.lineTo(c.p.x, c.p.y);
                break;
            case PathCommand::Kind::close:
                out.closeSubpath();
                break;
        }
    }
    return out;
}

QPainterPath rounded_rect(const QRectF& r, Corners<Pixels> radii) {
    // Each corner gets at most half the shorter side, so two corners on one side cannot overlap: a
    // 10 by 4 box with radius 8 gets corners of 2.
    qreal limit = std::min(r.width(), r.height()) / 2;
    auto lim = [&](Pixels v) { return std::clamp<qreal>(v, 0, limit); };
    qreal tl = lim(radii.top_left), tr = lim(radii.top_right);
    qreal br = lim(radii.bottom_right), bl = lim(radii.bottom_left);
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt angles run counter-clockwise from three o'clock, so a sweep of -90 follows the outline
    // clockwise. With radius 0 the two lines already meet in the corner and no arc is added.
    if (tr > 0)
        p.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    p.closeSubpath();
    return p;
}

}  // namespace kui::detail
