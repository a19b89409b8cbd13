#pragma once
// The platform side of a window: a QWindow with a raster backing store for real windows, or
// nothing for headless ones; both paint the window's scene with the same renderer.

#include <QBackingStore>
#include <QImage>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "render/render_caches.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/window_options.hpp"

namespace kui {
class Window;
class App;
struct FrameImage;
}  // namespace kui

namespace kui::detail {

class PlatformWindow;

// A painted image's pixels as premultiplied RGBA rows.
FrameImage frame_image_of(const QImage& painted);

struct WindowPlatform {
    WindowPlatform(Window& window, App& app, const WindowOptions& options);
    ~WindowPlatform();
    // The Qt window of a platform window (nothing for headless ones), for tests and the
    // accessibility bridge.
    static QWindow* qwindow_of(Window& window);

    // Paints the current scene into a new image of the window's device size.
    QImage render_image();
    // Paints the current scene whole into a new image, shows it in the platform window (when
    // there is one) and returns it: one paint serves the screen and a capture.
    QImage present_image();
    // Shows the current scene in the platform window (no-op when headless), repainting only what
    // the frame changed.
    void present();
    QRect repaint_rect(QSize size);
    // The scene painted into a new image of the window's device size, caches kept for this frame.
    QImage paint_image();
    bool has_layer(std::uint64_t key, QSize device_size) const;
    void set_cursor(std::optional<CursorStyle> cursor);
    void set_title(const std::string& title);
    float device_scale() const;
    void set_client_inset(Pixels inset);
    void start_move();
    void start_resize(ResizeEdge edge);
    void minimize();
    void activate();
    void set_maximized(bool maximized);
    void set_fullscreen(bool fullscreen);
    // The display the platform window is on (nothing for headless ones).
    std::optional<DisplayId> display() const;
    // The platform window's content rectangle on the desktop (nothing for headless ones).
    std::optional<Bounds> screen_bounds() const;
    // Tells assistive technology that the element with this accessibility key took focus.
    void announce_focus(std::uint64_t access_key);
    // Tells the input method that the focused text input (or its absence) or caret changed.
    void update_input_method();

    // A layer painted off the UI thread: the key of the image it shows and of the one coming.
    // The coming image's content is kept, so frames drawn meanwhile can paint it in place.
    struct AsyncLayer {
        std::optional<std::uint64_t> shown;
        std::optional<std::uint64_t> pending;
        std::shared_ptr<const Scene> pending_content;
        // The window frame that last painted the slot.
        std::uint64_t painted_frame = 0;
    };
    bool has_slot_image(std::uint64_t slot) const { return caches.layers.contains(slot); }
    // Drops the state and image of every async layer slot the window frame `frame` did not paint,
    // as each new plot takes a new slot. The render caches trim images only in frames that are
    // shown, so a headless or hidden window would otherwise keep every slot's image.
    void drop_async_layers_not_painted_in(std::uint64_t frame);

    Window& window;
    App& app;
    RenderCaches caches;
    std::unordered_map<std::uint64_t, AsyncLayer> async_layers;
    std::unique_ptr<PlatformWindow> qwindow;
    std::unique_ptr<QBackingStore> store;
    // Accessibility interfaces of the elements, by their stable node key.
    std::unordered_map<std::uint64_t, unsigned> access_ids;
};

}  // namespace kui::detail
