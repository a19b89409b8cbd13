#pragma once
// What a window holds from frame to frame (ui-framework/window.hpp keeps it behind a pointer, so
// that its header names only what the window's users need): its facts, its frame (layout,
// element states, scene, hitboxes, overlays), the pointer's state and its platform side.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/frame_capture.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_style.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

namespace kui {

struct Window::StateKey {
    GlobalElementId path;
    std::type_index type;
    friend bool operator==(const StateKey&, const StateKey&) = default;
};

struct Window::StateKeyHash {
    std::size_t operator()(const StateKey& k) const {
        return k.path.hash() ^ (k.type.hash_code() * 31);
    }
};

struct Window::Deferred {
    AnyElement element;
    Point offset;
    int priority;
    std::size_t order;
};

// Most elements refine nothing of the text style: their pushes count on the entry above
// instead of copying it.
struct Window::TextStyleEntry {
    TextStyle style;
    std::uint32_t unchanged_pushes = 0;
};

struct Window::OpenGroup {
    OpacityGroup group;
    Scene* outer;
};

namespace detail {

// A box painted by paint_alone in the last frame: where its primitives lie in the frame's scene,
// and the text style it was painted in.
struct AloneBox {
    std::uint64_t key = 0;
    Bounds bounds;
    TextStyle text_style;
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct WindowMembers {
    explicit WindowMembers(const WindowOptions& options);
    ~WindowMembers();
    // What a window holds, for the window's own sources outside its class.
    static WindowMembers& of(Window& window) { return *window.m_; }

    SharedString title_;
    Size viewport_;
    float scale_ = 1;
    Pixels rem_size_ = 16;
    Hsla background_;
    bool active_ = true;
    bool maximized_ = false;
    bool fullscreen_ = false;
    bool movable_ = true;
    bool resizable_ = true;
    bool minimizable_ = true;
    std::optional<DisplayId> opened_on_;
    std::optional<Pixels> titlebar_height_;
    WindowDecorations decorations_ = WindowDecorations::server;
    Tiling tiling_;
    Pixels client_inset_ = 0;
    bool dirty_ = true;
    bool animation_frame_ = false;
    bool repaint_whole_next_ = true;
    std::vector<Bounds> animated_areas_;
    std::vector<Bounds> animated_before_;
    std::optional<Bounds> changed_area_;
    std::uint64_t frame_ = 0;
    // The drawing thread's processor time when the frame being drawn began, and the instant.
    std::chrono::nanoseconds frame_cpu_start_{0};
    std::chrono::steady_clock::time_point frame_started_at_{};
    // Captures armed for the next frame, by number.
    std::vector<std::pair<std::uint64_t, FrameCaptureRequest>> frame_captures_;
    std::uint64_t last_frame_capture_ = 0;
    AnyView root_;

    LayoutEngine layout_;
    std::vector<Point> offsets_;
    std::vector<Window::TextStyleEntry> text_styles_;
    GlobalElementId id_path_;
    std::unordered_map<Window::StateKey, std::shared_ptr<void>, Window::StateKeyHash> states_;
    std::unordered_map<Window::StateKey, std::shared_ptr<void>, Window::StateKeyHash>
        previous_states_;
    std::vector<Bounds> masks_;
    Scene scene_;
    Scene* target_scene_ = &scene_;
    std::vector<Window::OpenGroup> groups_open_;
    std::vector<Window::Deferred> deferred_;
    std::vector<AloneBox> alone_boxes_;
    std::vector<std::pair<std::uint64_t, Window::BoxPaint>> alone_repaints_;
    std::vector<Hitbox> hitboxes_;
    std::vector<std::uint64_t> hovered_;
    std::vector<std::uint64_t> hovered_before_;
    // Hitboxes under the point where the button went down, as of this frame.
    std::vector<std::uint64_t> pressed_hitboxes_;
    Point press_position_;
    std::unordered_set<std::uint64_t> layers_used_;
    std::map<SharedString, std::vector<Hitbox>> groups_;
    std::optional<CursorStyle> cursor_;
    std::uint64_t cursor_hitbox_ = 0;
    Point mouse_{-1e6f, -1e6f};  // nowhere until the first mouse event
    bool mouse_down_ = false;
    std::unique_ptr<detail::WindowInput> input_;
    std::unique_ptr<detail::WindowPlatform> platform_;
    std::vector<std::function<void(Window&, App&)>> close_handlers_;
    std::vector<std::function<bool(Window&, App&)>> close_request_handlers_;
    // Told every change of the window's activation; an ended subscription clears its slot.
    struct ActivationObserver {
        std::function<void(Window&, App&)> fn;
        bool live = true;
    };
    std::vector<std::shared_ptr<ActivationObserver>> activation_observers_;
    // Ends with the window, so results arriving later are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the drawn frame, hands it to the captures armed for it, and runs the frame hooks of the
// window, with the processor time the frame took.
void present_frame(Window& window, WindowMembers& members, App& app);
// Paints the drawn frame whole into an image, shows it, and reads it back off the UI thread for
// every capture armed for it.
void hand_over_captured_frame(Window& window, WindowMembers& members, App& app);

}  // namespace detail
}  // namespace kui
