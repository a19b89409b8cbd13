/*
 * Paints a scene's primitives through a QPainter in list order. paint_scene works out the starting
 * clip in device pixels; paint_items walks the list, skips what cannot reach the clip and hands
 * the rest to a function for its kind. A clip stack is kept beside the painter's saved states
 * because the fast line rasterisers take the clip as a plain rectangle. Layers and opacity groups
 * lead back into the same walk, often with a painter on an image of their own. RenderCaches is
 * shared by all levels, and end_frame has to follow the frame's painting, since it drops layers
 * without the current stamp.
 */
#include "render/scene_painter.hpp"

#include <QGlyphRun>
#include <QPolygonF>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "render/polyline_raster.hpp"
#include "render/primitive_reach.hpp"
#include "render/qt_convert.hpp"
#include "render/shadow_blur.hpp"
#include "render/svg_renderer.hpp"
#include "render/wide_stroke_raster.hpp"
#include "text/shaped_line_data.hpp"

namespace kui::detail {

namespace {

// A negative radius counts as square here, matching rounded_rect, which clamps it to 0.
bool no_radii(const Corners<Pixels>& r) {
    return r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0;
}

void paint_quad(QPainter& p, const QuadPrimitive& q) {
    QRectF outer = to_qrect(q.bounds);
    const auto& bw = q.border_widths;
    bool has_border = !q.border_color.is_transparent() &&
                      (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
    bool square = no_radii(q.radii);
    // The background fills the whole outer box, so it also lies under the border and shows through
    // a translucent one.
    if (q.background && !q.background->is_transparent()) {
        if (square) {
            p.fillRect(outer, to_qcolor(*q.background));
        } else {
            p.fillPath(rounded_rect(outer, q.radii), to_qcolor(*q.background));
        }
    }
    if (!has_border)
        return;
    // The border is the ring between the outer box and the box inset by each side's width.
    QRectF inner = outer.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
    QPainterPath ring;
    if (square) {
        ring.addRect(outer);
        if (inner.width() > 0 && inner.height() > 0)
            ring.addRect(inner);
    } else {
        ring.addPath(rounded_rect(outer, q.radii));
        // The inner edge curves less by the wider of the two borders that meet at the corner:
        // radius 8 with a top border of 2 and a left border of 3 leaves 5. Where the border is
        // wider than the radius the inner corner is square.
        Corners<Pixels> inner_radii{
            std::max(0.f, q.radii.top_left - std::max(bw.top, bw.left)),
            std::max(0.f, q.radii.top_right - std::max(bw.top, bw.right)),
            std::max(0.f, q.radii.bottom_right - std::max(bw.bottom, bw.right)),
            std::max(0.f, q.radii.bottom_left - std::max(bw.bottom, bw.left))};
        if (inner.width() > 0 && inner.height() > 0)
            ring.addPath(rounded_rect(inner, inner_radii));
    }
    // Points inside both boxes are crossed twice and stay empty under this rule, which leaves the
    // ring. When the borders use up the whole box no inner box was added, and the outer box is
    // filled solid.
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, to_qcolor(q.border_color));
}

void paint_shadow(QPainter& p, const ShadowPrimitive& s, float scale, RenderCaches& caches) {
    const BoxShadow& sh = s.shadow;
    if (sh.color.is_transparent())
        return;
    Bounds box = s.bounds.offset(sh.offset);
    // Spread moves each side outwards: a 40 wide box at x 10 with spread 5 becomes 50 wide at x 5.
    // A negative spread shrinks the box and can leave nothing to draw.
    box.origin = box.origin - Point{sh.spread_radius, sh.spread_radius};
    box.size = {box.size.width + 2 * sh.spread_radius, box.size.height + 2 * sh.spread_radius};
    if (box.empty())
        return;
    if (sh.blur_radius <= 0) {
        p.fillPath(rounded_rect(to_qrect(box), s.radii), to_qcolor(sh.color));
        return;
    }
    // The mask carries only coverage, so shadows of different colours but equal shape share one
    // cached image.
    QImage mask = blurred_box_mask(box.size, s.radii, sh.blur_radius, scale, caches);
    float margin = blur_margin(sh.blur_radius);
    // The mask includes a margin on all four sides for the blur to fade out in, so it is drawn
    // into the box grown by that same margin: a 40 wide box with a margin of 10 needs a target 60
    // wide.
    QRectF target(box.origin.x - margin, box.origin.y - margin, box.size.width + 2 * margin,
                  box.size.height + 2 * margin);
    // The copy shares its pixels with the cached mask until the painter opens on it and detaches
    // it, so tinting leaves the cache unchanged.
    QImage tinted = mask;
    {
        QPainter t(&tinted);
        // SourceIn replaces the mask's black with the shadow colour and multiplies the colour's
        // alpha by the mask's.
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), to_qcolor(sh.color));
    }
    p.drawImage(target, tinted);
}

// The path must have a stroke, as it is dereferenced without a check; paint_path handles filled
// paths before it gets here.
QPen make_pen(const PathPrimitive& path) {
    const StrokeStyle& st = *path.stroke;
    QPen pen(to_qcolor(path.color), st.width);
    pen.setCapStyle(st.cap == LineCap::round    ? Qt::RoundCap
                    : st.cap == LineCap::square ? Qt::SquareCap
                                                : Qt::FlatCap);
    pen.setJoinStyle(st.join == LineJoin::round   ? Qt::RoundJoin
                     : st.join == LineJoin::bevel ? Qt::BevelJoin
                                                  : Qt::MiterJoin);
    if (!st.dashes.empty() && st.width > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> pattern;
        // A dash of 6 with a line width of 2 becomes 3. The lower bound keeps a zero dash as a
        // tiny mark instead of an empty entry.
        for (Pixels d : st.dashes)
            pattern.push_back(std::max<qreal>(d, 0.01) / st.width);
        // Dashes and gaps alternate, so Qt needs an even count. An odd list is repeated once: 4,
        // 2, 1 becomes 4, 2, 1, 4, 2, 1, and the second round swaps dashes and gaps.
        if (pattern.size() % 2)
            pattern.append(pattern);
        pen.setDashPattern(pattern);
        pen.setDashOffset(st.dash_offset / st.width);
    }
    return pen;
}

// True for one open, unbroken line. A second move_to or a close makes it false, because drawing
// the bare points in sequence would then join separate parts or lose the closing edge. A lone
// move_to passes.
bool is_polyline(const Path& path) {
    const auto& cmds = path.commands();
    if (cmds.empty() || cmds[0].kind != PathCommand::Kind::move_to)
        return false;
    for (std::size_t i = 1; i < cmds.size(); ++i)
        if (cmds[i].kind != PathCommand::Kind::line_to)
            return false;
    return true;
}

// A wide stroke is drawn in short runs: the rasteriser's cost for one long wide path grows much
// faster than its length. Runs share their end points so the line stays closed.
void stroke_polyline_in_runs(QPainter& p, const std::vector<PathCommand>& cmds, QPen pen,
                             bool dashed) {
    // With 150 points the runs cover indices 0 to 64, 64 to 128 and 128 to 149.
    constexpr std::size_t run = 64;
    QPolygonF poly;
    poly.reserve(run + 1);
    qreal travelled = 0;
    qreal base_offset = pen.dashOffset();
    p.setPen(pen);
    for (std::size_t start = 0; start + 1 < cmds.size(); start += run) {
        std::size_t end = std::min(cmds.size() - 1, start + run);
        poly.clear();
        for (std::size_t i = start; i <= end; ++i)
            poly.append(QPointF(cmds[i].p.x, cmds[i].p.y));
        if (dashed) {
            // Each drawPolyline call starts its dash pattern afresh, so the offset is moved on by
            // the length of the runs already drawn, in pen widths: after 30 units with a pen 2
            // wide it grows by 15. It is set before this run's own length is added.
            pen.setDashOffset(base_offset + travelled / pen.widthF());
            p.setPen(pen);
            for (std::size_t i = start; i < end; ++i)
                travelled +=
                    std::hypot(cmds[i + 1].p.x - cmds[i].p.x, cmds[i + 1].p.y - cmds[i].p.y);
        }
        p.drawPolyline(poly);
    }
}

// The clip in device pixels, and whether it is exactly that rectangle (no rounded corners).
struct DeviceClip {
    QRectF rect;
    bool exact = true;
};

bool paint_polyline_quickly(QPainter& p, const PathPrimitive& path, float scale,
                            const DeviceClip& clip) {
    const StrokeStyle& st = *path.stroke;
    // Dashes and unsmoothed lines are left to Qt. The width is compared in device pixels: 1.5 at
    // scale 2 is 3 and still qualifies. The clip must be an exact rectangle because that is the
    // only form in which the rasteriser receives it.
    if (!path.antialias || !st.dashes.empty() || st.width * scale > fast_polyline_max_width ||
        !clip.exact)
        return false;
    QPaintDevice* device = p.device();
    // The type check is what allows the cast to QImage below; a painter on another kind of device
    // falls back to Qt.
    if (!device || device->devType() != QInternal::Image)
        return false;
    // The painter's transform and opacity are passed along because the rasteriser is given the
    // image and not the painter.
    return paint_polyline_fast(*static_cast<QImage*>(device), p.transform(), clip.rect,
                               path.path.commands(), path.color, st.width * scale,
                               static_cast<float>(p.opacity()));
}

// A wide solid stroke with round joins, of line segments only, drawn by distance to its
// segments instead of through the general stroker's outline.
bool paint_wide_stroke_quickly(QPainter& p, const PathPrimitive& path, float scale,
                               const DeviceClip& clip) {
    const StrokeStyle& st = *path.stroke;
    // The width test is the complement of the one in paint_polyline_quickly, so a given stroke
    // qualifies for at most one of the two rasterisers.
    if (!path.antialias || !st.dashes.empty() || st.join != LineJoin::round ||
        st.width * scale <= fast_polyline_max_width || !clip.exact)
        return false;
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    return paint_wide_stroke_fast(*static_cast<QImage*>(device), p.transform(), clip.rect,
                                  path.path.commands(), path.color, st.width * scale, st.cap,
                                  static_cast<float>(p.opacity()));
}

// Tries the cheapest suitable method first and falls through when one declines. A false return
// from a fast rasteriser must mean that nothing was painted, or the stroke would be drawn twice.
void paint_path(QPainter& p, const PathPrimitive& path, float scale, const DeviceClip& clip) {
    p.setRenderHint(QPainter::Antialiasing, path.antialias);
    if (!path.stroke) {
        QPainterPath qp = to_qpath(path.path);
        qp.setFillRule(Qt::WindingFill);
        p.fillPath(qp, to_qcolor(path.color));
        return;
    }
    if (paint_wide_stroke_quickly(p, path, scale, clip))
        return;
    QPen pen = make_pen(path);
    const auto& cmds = path.path.commands();
    bool dashed = !path.stroke->dashes.empty();
    // Paths with several parts or a closed outline go through Qt's general stroker; everything
    // after this may treat the commands as one list of points.
    if (!is_polyline(path.path)) {
        p.strokePath(to_qpath(path.path), pen);
        return;
    }
    if (paint_polyline_quickly(p, path, scale, clip))
        return;
    if (path.stroke->width * scale > 1.0f) {
        stroke_polyline_in_runs(p, cmds, pen, dashed);
        return;
    }
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(cmds.size()));
    for (const auto& c : cmds)
        poly.append(QPointF(c.p.x, c.p.y));
    // A line no wider than a device pixel goes to the rasteriser's cosmetic stroker, which
    // draws it directly instead of filling an outline.
    if (!dashed) {
        // A cosmetic pen ignores the painter's transform, so its width has to be given in device
        // pixels: 0.5 at scale 2 becomes 1.
        pen.setWidthF(path.stroke->width * scale);
        pen.setCosmetic(true);
    }
    p.setPen(pen);
    p.drawPolyline(poly);
}

void paint_text(QPainter& p, const TextPrimitive& t) {
    const ShapedLineData* data = t.line.data();
    if (!data)
        return;
    float box = data->ascent + data->descent;
    // Centres the glyph box in the line: a line height of 20 and a box of 16 start 2 below the
    // origin. primitive_reach repeats this sum, so a change here must be made there too, or text
    // may be skipped wrongly.
    float top = t.origin.y + (t.line_height - box) / 2;
    const auto& runs = t.line.runs();
    for (std::size_t i = 0; i < data->segments.size(); ++i) {
        const ShapedSegment& seg = data->segments[i];
        // Segments and runs are matched by index; a segment without a run is drawn in black and
        // not underlined.
        const TextRun* run = i < runs.size() ? &runs[i] : nullptr;
        Hsla color = run ? run->color : black();
        QPointF at(t.origin.x + seg.x, top);
        p.setPen(to_qcolor(color));
        for (const QGlyphRun& g : seg.glyphs)
            p.drawGlyphRun(at, g);
        if (run && run->underline) {
            // The underline starts one thickness below the baseline, which is top plus ascent.
            // Size 28 gives a thickness of 2, and sizes under 14 stay at 1.
            float y = top + data->ascent + std::max(1.f, data->font_size / 14.f);
            float thickness = std::max(1.f, data->font_size / 14.f);
            p.fillRect(QRectF(at.x(), y, seg.width, thickness),
                       to_qcolor(run->underline_color.value_or(color)));
        }
    }
}

void paint_image(QPainter& p, const ImagePrimitive& img) {
    if (!img.image || img.image->width <= 0 || img.image->height <= 0)
        return;
    // Qt's 32-bit ARGB word lies in memory as B, G, R, A on the little-endian machines we run on.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    const bool bgra = img.image->bgra != nullptr;
    // This wraps the existing pixels without copying them, so they must stay alive until drawImage
    // returns. Rows are taken as tightly packed, four bytes per pixel.
    QImage view(bgra ? img.image->bgra : img.image->rgba.data(), img.image->width,
                img.image->height, img.image->width * 4,
                bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    p.save();
    if (!no_radii(img.radii))
        p.setClipPath(rounded_rect(to_qrect(img.bounds), img.radii), Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (img.rotation_degrees != 0.0F) {
        // Painter transforms apply to points in reverse order of the calls: the pivot is moved to
        // the origin, the turn is made, and the pivot is moved back.
        p.translate(img.pivot.x, img.pivot.y);
        p.rotate(img.rotation_degrees);
        p.translate(-img.pivot.x, -img.pivot.y);
    }
    p.drawImage(to_qrect(img.bounds), view);
    p.restore();
}

void paint_svg(QPainter& p, const SvgPrimitive& s, float scale, SvgRenderer& svgs) {
    // The icon is requested at its size in device pixels, so drawing it into the logical bounds
    // needs no enlarging: 16 at scale 1.5 asks for 24.
    QSize size(static_cast<int>(std::lround(s.bounds.size.width * scale)),
               static_cast<int>(std::lround(s.bounds.size.height * scale)));
    QImage image = svgs.render(s.path.str(), size, s.color);
    if (image.isNull())
        return;
    if (s.rotation_radians == 0) {
        p.drawImage(to_qrect(s.bounds), image);
        return;
    }
    constexpr float degrees_per_radian = 57.29577951f;
    Point c = s.bounds.center();
    p.save();
    p.translate(c.x, c.y);
    p.rotate(s.rotation_radians * degrees_per_radian);
    p.translate(-c.x, -c.y);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(to_qrect(s.bounds), image);
    p.restore();
}

// A layer outside the part being repainted is still rasterised and kept, so that a later frame
// finds its image; only the blit is skipped.
void paint_layer(QPainter& p, const LayerPrimitive& layer, bool seen, float scale,
                 RenderCaches& caches, SvgRenderer& svgs) {
    auto& entry = caches.layers[layer.key];
    // The stamp is set even when there is no new content, since that is how a layer with a kept
    // image survives end_frame.
    entry.frame = caches.frame;
    if (layer.content) {
        // Rounding up keeps a partly covered last pixel, so 10.2 at scale 1.5 gives 16 pixels, and
        // an empty layer still gets a valid 1 by 1 image.
        QSize size(std::max(1, static_cast<int>(std::ceil(layer.bounds.size.width * scale))),
                   std::max(1, static_cast<int>(std::ceil(layer.bounds.size.height * scale))));
        // A layer whose first primitive fills it with an opaque colour is kept without alpha, so
        // blitting it is a plain copy rather than a blend.
        bool opaque = false;
        if (!layer.content->items().empty())
            if (auto* q = std::get_if<QuadPrimitive>(&layer.content->items().front()))
                opaque = q->background && q->background->a >= 1 && no_radii(q->radii) &&
                         q->bounds.left() <= layer.bounds.left() &&
                         q->bounds.top() <= layer.bounds.top() &&
                         q->bounds.right() >= layer.bounds.right() &&
                         q->bounds.bottom() >= layer.bounds.bottom();
        entry.image =
            QImage(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        entry.image.fill(Qt::transparent);
        // The new painter does not take over the outer clip, so the whole layer is painted and its
        // image stays usable when another part is shown later. The translation puts the layer's
        // top left corner at pixel 0, 0.
        QPainter lp(&entry.image);
        lp.scale(scale, scale);
        lp.translate(-layer.bounds.origin.x, -layer.bounds.origin.y);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        paint_scene(lp, *layer.content, scale, caches, svgs);
    }
    if (seen && !entry.image.isNull())
        p.drawImage(to_qrect(layer.bounds), entry.image);
}

void paint_items(QPainter& painter, const Scene& scene, float scale, RenderCaches& caches,
                 SvgRenderer& svgs, DeviceClip clip);

void paint_opacity_group(QPainter& p, const OpacityGroup& group, float scale,
                         const DeviceClip& clip, RenderCaches& caches, SvgRenderer& svgs) {
    if (!group.content || group.opacity <= 0)
        return;
    std::size_t drawn = 0;
    // Clips paint nothing themselves, so a group of one quad between a push and a pop still counts
    // as one.
    for (const Primitive& item : group.content->items())
        drawn += !std::holds_alternative<PushClip>(item) && !std::holds_alternative<PopClip>(item);
    if (drawn <= 1) {
        // One primitive cannot overlap itself: the painter's opacity gives the same result.
        p.save();
        p.setOpacity(p.opacity() * group.opacity);
        paint_items(p, *group.content, scale, caches, svgs, clip);
        p.restore();
        return;
    }
    // The area is limited to what the clip shows and widened to whole pixels, so the image can be
    // put back without resampling.
    QRect area =
        p.transform().mapRect(to_qrect(group.bounds)).intersected(clip.rect).toAlignedRect();
    if (area.isEmpty())
        return;
    std::size_t depth = caches.group_depth++;
    if (caches.group_layers.size() <= depth)
        caches.group_layers.resize(depth + 1);
    QImage& layer = caches.group_layers[depth];
    // The scratch image only ever grows: a 100 by 50 image asked for 60 by 80 becomes 100 by 80.
    if (layer.width() < area.width() || layer.height() < area.height())
        layer =
            QImage(std::max(layer.width(), area.width()), std::max(layer.height(), area.height()),
                   QImage::Format_ARGB32_Premultiplied);
    // The image may still hold a previous group's pixels, which would otherwise show through.
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setClipRect(QRect(QPoint(0, 0), area.size()));
        // The shift is applied after the outer transform, in device pixels: with the area starting
        // at x 100, a point at device x 130 lands at 30. The clip above is set first, while
        // coordinates are still image pixels.
        lp.setTransform(p.transform() * QTransform::fromTranslate(-area.x(), -area.y()));
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        // The image is cut by a plain rectangle, so the fast rasterisers may run here even under a
        // rounded outer clip; that clip acts when the outer painter draws the image.
        paint_items(lp, *group.content, scale, caches, svgs,
                    {QRectF(QPointF(0, 0), QSizeF(area.size())), true});
    }
    --caches.group_depth;
    p.save();
    // The area is already in device pixels, so the transform must not act on it again. The clip
    // set earlier keeps its place on the device.
    p.resetTransform();
    p.setOpacity(p.opacity() * group.opacity);
    p.drawImage(area.topLeft(), layer, QRect(QPoint(0, 0), area.size()));
    p.restore();
}

// Whether the primitive can paint anything inside the clip.
bool reaches_clip(const QPainter& painter, const Primitive& item, const DeviceClip& clip) {
    // An unknown reach counts as reaching. Clip pushes and pops depend on this: skipping one would
    // leave the painter's saved states and the clip stack out of step.
    const std::optional<QRectF> reach = primitive_reach(item);
    return !reach || painter.transform().mapRect(*reach).intersects(clip.rect);
}

void paint_items(QPainter& painter, const Scene& scene, float scale, RenderCaches& caches,
                 SvgRenderer& svgs, DeviceClip clip) {
    // The first entry is the caller's clip and stays for the whole walk; each PushClip adds one on
    // top.
    std::vector<DeviceClip> clips{clip};
    for (const Primitive& item : scene.items()) {
        const bool seen = reaches_clip(painter, item, clips.back());
        std::visit(
            [&](const auto& prim) {
                using T = std::decay_t<decltype(prim)>;
                if constexpr (std::is_same_v<T, LayerPrimitive>) {
                    paint_layer(painter, prim, seen, scale, caches, svgs);
                    return;
                }
                if (!seen)
                    return;
                if constexpr (std::is_same_v<T, QuadPrimitive>) {
                    painter.setRenderHint(QPainter::Antialiasing, !no_radii(prim.radii));
                    paint_quad(painter, prim);
                } else if constexpr (std::is_same_v<T, ShadowPrimitive>) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    paint_shadow(painter, prim, scale, caches);
                } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                    paint_path(painter, prim, scale, clips.back());
                } else if constexpr (std::is_same_v<T, TextPrimitive>) {
                    if (caches.ui_thread)
                        paint_text(painter, prim);
                } else if constexpr (std::is_same_v<T, SvgPrimitive>) {
                    if (caches.ui_thread)
                        paint_svg(painter, prim, scale, svgs);
                } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                    paint_image(painter, prim);
                } else if constexpr (std::is_same_v<T, PushClip>) {
                    painter.save();
                    // The stack keeps the bounding rectangle of the clip in device pixels. Once a
                    // rounded clip is pushed, those nested in it are inexact too, even square
                    // ones, until it is popped.
                    clips.push_back({clips.back().rect.intersected(
                                         painter.transform().mapRect(to_qrect(prim.bounds))),
                                     clips.back().exact && no_radii(prim.radii)});
                    if (no_radii(prim.radii)) {
                        painter.setClipRect(to_qrect(prim.bounds), Qt::IntersectClip);
                    } else {
                        painter.setClipPath(rounded_rect(to_qrect(prim.bounds), prim.radii),
                                            Qt::IntersectClip);
                    }
                } else if constexpr (std::is_same_v<T, PopClip>) {
                    painter.restore();
                    if (clips.size() > 1)
                        clips.pop_back();
                } else if constexpr (std::is_same_v<T, OpacityGroup>) {
                    paint_opacity_group(painter, prim, scale, clips.back(), caches, svgs);
                }
            },
            item);
    }
}

}  // namespace

void paint_scene(QPainter& painter, const Scene& scene, float scale, RenderCaches& caches,
                 SvgRenderer& svgs) {
    QPaintDevice* device = painter.device();
    // The clip starts as the whole device; without a device a very large box stands in, so nothing
    // near the origin is skipped.
    QRectF area(0, 0, device ? device->width() : 1e6, device ? device->height() : 1e6);
    // A painter clipped to the part being repainted keeps every fast path inside that part.
    if (painter.hasClipping())
        area = area.intersected(painter.transform().mapRect(painter.clipBoundingRect()));
    paint_items(painter, scene, scale, caches, svgs, {area, true});
}

void RenderCaches::end_frame() {
    // Layers painted in this frame carry the current number, so the counter may only advance after
    // this comparison.
    std::erase_if(layers, [&](const auto& e) { return e.second.frame != frame; });
    // The shadow cache keeps no record of use, so once it passes 256 masks all are dropped, and
    // those still needed are built again when next painted.
    if (shadows.size() > 256)
        shadows.clear();
    ++frame;
}

}  // namespace kui::detail
