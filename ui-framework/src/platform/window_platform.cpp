/*
 * Connects a framework window to its QWindow: applies the options at creation, forwards later
 * requests such as moving, resizing or cursor changes, and puts the painted scene on screen. A
 * headless window has neither qwindow nor store, so the window requests do nothing for it, while
 * render_image still paints to an image. All painting goes through paint_scene with the shared
 * caches. present paints just the changed rectangle straight into the backing store, whereas
 * present_image paints a whole image and copies that rectangle out of it. Both work out the
 * rectangle before resizing the store, and end the cache frame after painting.
 */
#include "platform/window_platform.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>
#include <cstring>

#include "platform/accessibility_bridge.hpp"
#include "platform/platform_window.hpp"
#include "render/qt_convert.hpp"
#include "render/scene_painter.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/window.hpp"
#include "window/window_members.hpp"

namespace kui::detail {

namespace {

void apply_window_options(QWindow& w, const WindowOptions& options) {
    if (options.position)
        w.setPosition(static_cast<int>(options.position->x), static_cast<int>(options.position->y));
    if (options.minimum_size)
        w.setMinimumSize(QSize(static_cast<int>(options.minimum_size->width),
                               static_cast<int>(options.minimum_size->height)));
    // The id is an index into Qt's screen list, the same numbering display() returns. An index
    // past the end is ignored and the window keeps its default screen.
    if (options.display) {
        QList<QScreen*> screens = QGuiApplication::screens();
        if (options.display->value < static_cast<std::uint32_t>(screens.size()))
            w.setScreen(screens[static_cast<int>(options.display->value)]);
    }
    if (options.decorations == WindowDecorations::client || options.transparent_titlebar)
        w.setFlag(Qt::FramelessWindowHint, true);
    if (!options.resizable) {
        // Qt's fixed-size window: the window manager offers no resize edges for it.
        QSize fixed(static_cast<int>(options.size.width), static_cast<int>(options.size.height));
        // Equal minimum and maximum sizes fix the window. This runs after the minimum_size option
        // and so overrides it.
        w.setMinimumSize(fixed);
        w.setMaximumSize(fixed);
    }
    if (!options.minimizable) {
        // Naming the title-bar buttons leaves out the minimise one.
        Qt::WindowFlags flags = w.flags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // A window of fixed size gets no maximise button.
        if (options.resizable)
            flags |= Qt::WindowMaximizeButtonHint;
        w.setFlags(flags);
    }
    if (!options.focus)
        w.setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // Wayland and X11 group windows by the desktop file name.
    if (!options.app_id.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
}

Qt::CursorShape cursor_shape(CursorStyle c) {
    switch (c) {
        case CursorStyle::arrow:
            return Qt::ArrowCursor;
        case CursorStyle::ibeam:
            return Qt::IBeamCursor;
        case CursorStyle::pointing_hand:
            return Qt::PointingHandCursor;
        case CursorStyle::closed_hand:
            return Qt::ClosedHandCursor;
        case CursorStyle::open_hand:
            return Qt::OpenHandCursor;
        case CursorStyle::crosshair:
            return Qt::CrossCursor;
        case CursorStyle::resize_left_right:
            return Qt::SizeHorCursor;
        case CursorStyle::resize_up_down:
            return Qt::SizeVerCursor;
        case CursorStyle::resize_column:
            return Qt::SplitHCursor;
        case CursorStyle::resize_row:
            return Qt::SplitVCursor;
        case CursorStyle::resize_up_left_down_right:
            return Qt::SizeFDiagCursor;
        case CursorStyle::resize_up_right_down_left:
            return Qt::SizeBDiagCursor;
        case CursorStyle::not_allowed:
            return Qt::ForbiddenCursor;
        case CursorStyle::drag_copy:
            return Qt::DragCopyCursor;
    }
    // Reached only by a value outside the enumerators, as the switch has no default.
    return Qt::ArrowCursor;
}

}  // namespace

WindowPlatform::WindowPlatform(Window& window, App& app, const WindowOptions& options)
    : window(window), app(app) {
    // Leaves qwindow and store null, which is how the other methods recognise a headless window.
    if (app.headless())
        return;
    install_accessibility_factory();
    qwindow = std::make_unique<PlatformWindow>(*this);
    Size size = window.viewport_size();
    qwindow->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    qwindow->setTitle(QString::fromStdString(window.title().str()));
    // The options go in before the window is first shown, so it appears with its final flags,
    // limits and screen.
    apply_window_options(*qwindow, options);
    store = std::make_unique<QBackingStore>(qwindow.get());
    if (!options.show) {
        // Kept for when the window is shown.
        if (options.maximized)
            qwindow->setWindowStates(Qt::WindowMaximized);
        return;
    }
    if (options.maximized)
        qwindow->showMaximized();
    else
        qwindow->show();
    if (options.focus)
        qwindow->requestActivate();
}

std::optional<DisplayId> WindowPlatform::display() const {
    if (!qwindow)
        return std::nullopt;
    // The index is a position in the current list, so it can change when screens are added or
    // removed.
    qsizetype index = QGuiApplication::screens().indexOf(qwindow->screen());
    if (index < 0)
        return std::nullopt;
    return DisplayId{static_cast<std::uint32_t>(index)};
}

std::optional<Bounds> WindowPlatform::screen_bounds() const {
    if (!qwindow)
        return std::nullopt;
    const QRect geometry = qwindow->geometry();
    return Bounds{{static_cast<Pixels>(geometry.x()), static_cast<Pixels>(geometry.y())},
                  {static_cast<Pixels>(geometry.width()), static_cast<Pixels>(geometry.height())}};
}

WindowPlatform::~WindowPlatform() {
    // Runs while the window and the access_ids map still exist. The backing store goes before the
    // window because it keeps a plain pointer to it.
    release_accessibility(*this);
    store.reset();
    qwindow.reset();
}

QWindow* WindowPlatform::qwindow_of(Window& window) {
    return window.m_->platform_->qwindow.get();
}

void WindowPlatform::set_client_inset(Pixels inset) {
    // The program draws the inset (shadow and resize strip) inside its own frameless window;
    // Qt has no portable way to tell the window manager about it.
    (void)inset;
}

void WindowPlatform::start_move() {
    if (qwindow)
        (void)qwindow->startSystemMove();  // false when the platform cannot: nothing to do then
}

void WindowPlatform::start_resize(ResizeEdge edge) {
    if (!qwindow)
        return;
    // A corner is the union of its two edges: top_right becomes TopEdge | RightEdge.
    Qt::Edges edges;
    switch (edge) {
        case ResizeEdge::top:
            edges = Qt::TopEdge;
            break;
        case ResizeEdge::top_right:
            edges = Qt::TopEdge | Qt::RightEdge;
            break;
        case ResizeEdge::right:
            edges = Qt::RightEdge;
            break;
        case ResizeEdge::bottom_right:
            edges = Qt::BottomEdge | Qt::RightEdge;
            break;
        case ResizeEdge::bottom:
            edges = Qt::BottomEdge;
            break;
        case ResizeEdge::bottom_left:
            edges = Qt::BottomEdge | Qt::LeftEdge;
            break;
        case ResizeEdge::left:
            edges = Qt::LeftEdge;
            break;
        case ResizeEdge::top_left:
            edges = Qt::TopEdge | Qt::LeftEdge;
            break;
    }
    (void)qwindow->startSystemResize(edges);  // false when the platform cannot
}

void WindowPlatform::update_input_method() {
    // The input method is shared by the whole application and serves the focused window, so an
    // inactive window must not trigger a new query.
    if (qwindow && qwindow->isActive())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImQueryInput);
}

void WindowPlatform::minimize() {
    if (qwindow)
        qwindow->showMinimized();
}

void WindowPlatform::activate() {
    if (!qwindow)
        return;
    if (qwindow->windowStates().testFlag(Qt::WindowMinimized))
        qwindow->setWindowStates(qwindow->windowStates() & ~Qt::WindowMinimized);
    if (!qwindow->isVisible())
        qwindow->show();
    // Raising restacks the window on X11 (the offscreen platform has no stacking, and says so
    // on every raise); activation asks for the keyboard, which a Wayland compositor grants only
    // where it lets a program take the focus.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        qwindow->raise();
    qwindow->requestActivate();
}

void WindowPlatform::set_maximized(bool maximized) {
    if (!qwindow)
        return;
    if (maximized)
        qwindow->showMaximized();
    else
        qwindow->showNormal();
}

void WindowPlatform::set_fullscreen(bool fullscreen) {
    if (!qwindow)
        return;
    if (fullscreen)
        qwindow->showFullScreen();
    else
        qwindow->showNormal();
}

float WindowPlatform::device_scale() const {
    return qwindow ? static_cast<float>(qwindow->devicePixelRatio()) : window.scale_factor();
}

FrameImage frame_image_of(const QImage& painted) {
    // The conversion fixes the byte order to R, G, B, A on every machine, four bytes per pixel.
    const QImage image = painted.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    FrameImage out;
    out.width = image.width();
    out.height = image.height();
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 4;
    out.rgba.resize(row_bytes * static_cast<std::size_t>(out.height));
    // Copies row by row, because QImage decides its own row stride while the output is packed. A
    // 3x2 image has 12-byte rows, so row 1 starts at byte 12 of 24.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row_bytes], image.constScanLine(y),
                    row_bytes);
    return out;
}

QImage WindowPlatform::render_image() {
    QImage image = paint_image();
    caches.end_frame();
    return image;
}

QImage WindowPlatform::paint_image() {
    float scale = device_scale();
    Size size = window.viewport_size();
    // Rounds up so that a fractional size is fully covered: 100.5 at scale 1.5 is 150.75, giving
    // 151 pixels. The minimum of 1 avoids a null QImage, which cannot be painted on.
    QImage image(std::max(1, static_cast<int>(std::ceil(size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is handed on. The caches' frame is left open
        // for the caller to end once.
        QPainter p(&image);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint_scene(p, window.scene(), scale, caches, app.svg_renderer());
    }
    return image;
}

QImage WindowPlatform::present_image() {
    QImage image = paint_image();
    if (qwindow && qwindow->isExposed()) {
        QSize size = qwindow->size();
        // Has to precede the resize: repaint_rect compares the store's old size with the new one,
        // and after resizing they would always match.
        QRect rect = repaint_rect(size);
        store->resize(size);
        if (!rect.isEmpty()) {
            const qreal scale = device_scale();
            store->beginPaint(rect);
            {
                QPainter p(store->paintDevice());
                // Source mode replaces the old pixels, so transparent parts of the image clear
                // what was there instead of blending over it.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                // The target is in window units and the source in image pixels: at scale 2, a
                // rectangle at x 10 is read from x 20.
                p.drawImage(QRectF(rect), image,
                            QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale,
                                   rect.height() * scale));
            }
            // The painter must be gone before endPaint, hence the block above.
            store->endPaint();
            store->flush(rect);
        }
    }
    caches.end_frame();
    return image;
}

// The part of the backing store a frame repaints: all of it when the frame changed the whole
// window or the store was resized (which drops its pixels), else the changed box, grown to whole
// pixels and by the reach of antialiased edges.
QRect WindowPlatform::repaint_rect(QSize size) {
    QRect all(QPoint(0, 0), size);
    const std::optional<Bounds>& changed = window.changed_area();
    if (!changed || store->size() != size)
        return all;
    if (changed->empty())
        return {};
    constexpr int edge_reach_px = 2;
    // QRect includes its bottom right point. A change from 10.3 to 20.2 therefore covers pixels 8
    // to 23.
    QRect box(QPoint(static_cast<int>(std::floor(changed->left())) - edge_reach_px,
                     static_cast<int>(std::floor(changed->top())) - edge_reach_px),
              QPoint(static_cast<int>(std::ceil(changed->right())) + edge_reach_px,
                     static_cast<int>(std::ceil(changed->bottom())) + edge_reach_px));
    // Keeps the grown box inside the window; a change wholly outside it ends up empty.
    return box.intersected(all);
}

void WindowPlatform::present() {
    if (!qwindow || !qwindow->isExposed())
        return;
    QSize size = qwindow->size();
    QRect rect = repaint_rect(size);
    store->resize(size);
    // Nothing visible changed, so the store is not flushed, but the frame still ends for the
    // caches.
    if (rect.isEmpty()) {
        caches.end_frame();
        return;
    }
    store->beginPaint(rect);
    {
        QPainter p(store->paintDevice());
        p.setClipRect(rect);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Clears the rectangle first, since the scene is then blended over it and translucent
        // parts would otherwise build up on the previous frame. The clip keeps the pixels outside,
        // which are not repainted.
        p.fillRect(rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::TextAntialiasing);
        // No p.scale here, unlike in paint_image: a painter on the backing store already works in
        // window units.
        paint_scene(p, window.scene(), device_scale(), caches, app.svg_renderer());
    }
    store->endPaint();
    store->flush(rect);
    caches.end_frame();
}

void WindowPlatform::drop_async_layers_not_painted_in(std::uint64_t frame) {
    std::erase_if(async_layers, [&](const auto& entry) {
        if (entry.second.painted_frame == frame)
            return false;
        // The slot is the key in both maps, so its image goes with its state. For frame 7, a slot
        // last painted in frame 6 loses both.
        caches.layers.erase(entry.first);
        return true;
    });
}

bool WindowPlatform::has_layer(std::uint64_t key, QSize device_size) const {
    auto it = caches.layers.find(key);
    // An image of another size, for example from before a resize or scale change, does not count.
    return it != caches.layers.end() && it->second.image.size() == device_size;
}

void WindowPlatform::set_cursor(std::optional<CursorStyle> cursor) {
    if (!qwindow)
        return;
    // No cursor means the arrow, which undoes an earlier shape.
    qwindow->setCursor(QCursor(cursor_shape(cursor.value_or(CursorStyle::arrow))));
}

void WindowPlatform::set_title(const std::string& title) {
    if (qwindow)
        qwindow->setTitle(QString::fromStdString(title));
}

}  // namespace kui::detail
