#include "platform/window_platform.hpp"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "render/qt_convert.hpp"
#include "render/scene_painter.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/window.hpp"

namespace kui::detail {

class PlatformWindow final : public QWindow {
  public:
    PlatformWindow(WindowPlatform& owner) : owner_(owner) {
        setSurfaceType(QSurface::RasterSurface);
    }

  protected:
    bool event(QEvent* e) override {
        kui::Window& w = owner_.window;
        switch (e->type()) {
            case QEvent::Expose:
            case QEvent::UpdateRequest:
                w.set_scale_factor(static_cast<float>(devicePixelRatio()));
                w.refresh();
                owner_.app.draw_windows();
                return true;
            case QEvent::Resize: {
                auto* r = static_cast<QResizeEvent*>(e);
                w.resize({static_cast<Pixels>(r->size().width()),
                          static_cast<Pixels>(r->size().height())});
                w.set_scale_factor(static_cast<float>(devicePixelRatio()));
                owner_.app.draw_windows();
                return true;
            }
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(e);
                w.handle_mouse_move({static_cast<Pixels>(m->position().x()),
                                     static_cast<Pixels>(m->position().y())});
                owner_.app.draw_windows();
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease: {
                auto* m = static_cast<QMouseEvent*>(e);
                Point p{static_cast<Pixels>(m->position().x()),
                        static_cast<Pixels>(m->position().y())};
                if (e->type() == QEvent::MouseButtonPress) {
                    w.handle_mouse_down(p);
                } else {
                    w.handle_mouse_up(p);
                }
                owner_.app.draw_windows();
                return true;
            }
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                w.set_active(e->type() == QEvent::FocusIn);
                owner_.app.draw_windows();
                return QWindow::event(e);
            case QEvent::WindowStateChange:
                w.set_maximized(windowStates().testFlag(Qt::WindowMaximized));
                owner_.app.draw_windows();
                return QWindow::event(e);
            case QEvent::Leave:
                w.handle_mouse_move({-1e6f, -1e6f});
                owner_.app.draw_windows();
                return true;
            case QEvent::Close: {
                // Closed after this event returns: the QWindow may not be deleted inside it.
                App& app = owner_.app;
                WindowHandle h = w.handle();
                app.foreground().post([&app, h] { app.close_window(h); });
                return true;
            }
            default:
                return QWindow::event(e);
        }
    }

  private:
    WindowPlatform& owner_;
};

namespace {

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
    return Qt::ArrowCursor;
}

}  // namespace

WindowPlatform::WindowPlatform(Window& window, App& app, bool headless) : window(window), app(app) {
    if (headless)
        return;
    qwindow = std::make_unique<PlatformWindow>(*this);
    Size size = window.viewport_size();
    qwindow->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    qwindow->setTitle(QString::fromStdString(window.title().str()));
    store = std::make_unique<QBackingStore>(qwindow.get());
    qwindow->show();
}

WindowPlatform::~WindowPlatform() {
    store.reset();
    qwindow.reset();
}

float WindowPlatform::device_scale() const {
    return qwindow ? static_cast<float>(qwindow->devicePixelRatio()) : window.scale_factor();
}

QImage WindowPlatform::render_image() {
    float scale = device_scale();
    Size size = window.viewport_size();
    QImage image(std::max(1, static_cast<int>(std::ceil(size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(scale, scale);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint_scene(p, window.scene(), scale, caches, app.svg_renderer());
    }
    caches.end_frame();
    return image;
}

void WindowPlatform::present() {
    if (!qwindow || !qwindow->isExposed())
        return;
    QSize size = qwindow->size();
    store->resize(size);
    QRect rect(QPoint(0, 0), size);
    store->beginPaint(rect);
    {
        QPainter p(store->paintDevice());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::TextAntialiasing);
        paint_scene(p, window.scene(), device_scale(), caches, app.svg_renderer());
    }
    store->endPaint();
    store->flush(rect);
    caches.end_frame();
}

bool WindowPlatform::has_layer(std::uint64_t key, QSize device_size) const {
    auto it = caches.layers.find(key);
    return it != caches.layers.end() && it->second.image.size() == device_size;
}

void WindowPlatform::set_cursor(std::optional<CursorStyle> cursor) {
    if (!qwindow)
        return;
    qwindow->setCursor(QCursor(cursor_shape(cursor.value_or(CursorStyle::arrow))));
}

void WindowPlatform::set_title(const std::string& title) {
    if (qwindow)
        qwindow->setTitle(QString::fromStdString(title));
}

}  // namespace kui::detail
