#pragma once
// A window: its root view, its frame (layout, hitboxes, scene) and the state elements keep in it
// from frame to frame. Elements reach the window in every phase to lay out, hit-test and paint.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/hitbox.hpp"
#include "ui-framework/layout.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/text_style.hpp"
#include "ui-framework/view.hpp"

namespace kui {

struct WindowOptions {
    SharedString title = "Kelvanor";
    Size size{1280, 800};
    // Device pixels per logical pixel for headless windows; platform windows use their screen's.
    float scale_factor = 1;
    Pixels rem_size = 16;
    Hsla background = white();
};

// A frame's pixels: premultiplied RGBA, as written to PNG files.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // The unpremultiplied colour at a device pixel.
    Rgba pixel(int x, int y) const;
};

namespace detail {
struct WindowPlatform;
}

class Window {
  public:
    Window(App& app, WindowHandle handle, const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // ---- facts ----
    WindowHandle handle() const { return handle_; }
    Size viewport_size() const { return viewport_; }
    Bounds bounds() const { return {{0, 0}, viewport_}; }
    float scale_factor() const { return scale_; }
    Pixels rem_size() const { return rem_size_; }
    void set_rem_size(Pixels rem) {
        rem_size_ = rem;
        refresh();
    }
    // The line height of the current text style, in pixels.
    Pixels line_height() const;
    bool is_active() const { return active_; }
    bool is_maximized() const { return maximized_; }
    const SharedString& title() const { return title_; }
    void set_title(SharedString title);
    // A platform window resized (or a test changing the viewport).
    void resize(Size size);
    // The platform reports the screen's device pixels per logical pixel.
    void set_scale_factor(float scale);
    // The platform reports activation and the maximised state.
    void set_active(bool active);
    void set_maximized(bool maximized);

    // ---- frames ----
    void set_root(AnyView root) { root_ = std::move(root); }
    const AnyView& root() const { return root_; }
    void refresh() { dirty_ = true; }
    // Draws another frame at the next display refresh (for animations).
    void request_animation_frame() { animation_frame_ = true; }
    bool needs_draw() const { return dirty_ || animation_frame_; }
    // Builds, lays out, prepaints and paints one frame, and presents it.
    void draw(App& app);
    std::uint64_t frame_count() const { return frame_; }
    const Scene& scene() const { return scene_; }

    // ---- layout ----
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, MeasureFn measure);
    void compute_layout(LayoutId root, SizeOf<AvailableSpace> available);
    // Bounds in window coordinates: the layout position plus the current element offset.
    Bounds layout_bounds(LayoutId id) const;
    void push_element_offset(Point offset);
    void pop_element_offset();
    Point element_offset() const { return offsets_.empty() ? Point{} : offsets_.back(); }
    // Lays an element out on its own (its own layout root) and returns its size.
    Size measure_element(AnyElement& element, SizeOf<AvailableSpace> available, App& app);

    // ---- inherited text style ----
    const TextStyle& text_style() const { return text_styles_.back(); }
    void push_text_style(const TextStyleRefinement& refinement);
    void pop_text_style();

    // ---- element ids and state ----
    void push_element_id(const ElementId& id);
    void pop_element_id();
    const GlobalElementId& current_global_id() const { return id_path_; }
    // State of type S kept under the current id path plus `id`; made by `init` the first frame
    // it is asked for, and dropped after a frame in which nobody asked for it.
    template <class S, class F>
    S& element_state(const ElementId& id, F&& init) {
        push_element_id(id);
        StateKey key{id_path_, std::type_index(typeid(S))};
        pop_element_id();
        auto it = states_.find(key);
        if (it == states_.end()) {
            auto prev = previous_states_.find(key);
            std::shared_ptr<void> value;
            if (prev != previous_states_.end()) {
                value = std::move(prev->second);
                previous_states_.erase(prev);
            } else {
                value = std::make_shared<S>(init());
            }
            it = states_.emplace(std::move(key), std::move(value)).first;
        }
        return *static_cast<S*>(it->second.get());
    }

    // ---- masks and layers ----
    void push_content_mask(Bounds bounds, Corners<Pixels> radii = {});
    void pop_content_mask();
    Bounds content_mask() const { return masks_.back(); }
    // Paints what follows, until pop_opacity, as one layer blended at `opacity`; `bounds` is the
    // most the layer covers.
    void push_opacity(float opacity, Bounds bounds);
    void pop_opacity();

    // ---- hitboxes, hover, cursor ----
    Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior = HitboxBehavior::normal);
    // Whether the mouse is over the hitbox and nothing above it blocks it (as of this frame's
    // prepaint, or the last mouse move).
    bool is_hovered(const Hitbox& hitbox) const;
    // Whether the element with this global id was under the mouse when the button went down,
    // and the button is still down.
    bool is_pressed(const GlobalElementId& id) const;
    void set_cursor_style(CursorStyle style, const Hitbox& hitbox);
    std::optional<CursorStyle> cursor_style() const { return cursor_; }
    // Group hitboxes, pushed by a container while its descendants prepaint and paint.
    void push_group_hitbox(const SharedString& group, const Hitbox& hitbox);
    void pop_group_hitbox(const SharedString& group);
    std::optional<Hitbox> group_hitbox(const SharedString& group) const;
    Point mouse_position() const { return mouse_; }
    bool mouse_pressed() const { return mouse_down_; }
    // Mouse input from the platform (or a test): updates hover and asks for a frame if it changed.
    void handle_mouse_move(Point position);
    void handle_mouse_down(Point position);
    void handle_mouse_up(Point position);

    // ---- painting (in window coordinates) ----
    void paint_quad(QuadPrimitive quad);
    void fill(Bounds bounds, Hsla color) { paint_quad(QuadPrimitive{bounds, {}, color, {}, {}}); }
    void paint_shadows(Bounds bounds, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows);
    void paint_path(Path path, Hsla color);
    void paint_stroke(Path path, Hsla color, StrokeStyle stroke);
    // `origin` is the top-left of the line box; the glyphs sit centred in `line_height`.
    void paint_shaped_line(const ShapedLine& line, Point origin, Pixels line_height);
    void paint_svg(SharedString path, Bounds bounds, Hsla color);
    void paint_image(std::shared_ptr<const ImageData> image, Bounds bounds,
                     Corners<Pixels> radii = {});
    // Paints `draw` into an image cached under `key`; while the key and size stay the same,
    // later frames reuse the image and do not call `draw`.
    void paint_layer(std::uint64_t key, Bounds bounds, const std::function<void()>& draw);
    // Like paint_layer, but the image is painted on the background pool. `slot` names the layer
    // (one plot, say) and `key` its inputs: until the image for a new key is ready, the slot's
    // last image is shown, and the window draws again when the new one arrives. Only shapes and
    // images are painted in such a layer; text and icons belong above it.
    void paint_layer_async(std::uint64_t slot, std::uint64_t key, Bounds bounds,
                           const std::function<void()>& draw);
    // Paints `element` after the rest of the frame, above it; higher priorities paint later.
    void defer_draw(AnyElement element, Point offset, int priority);

    // ---- output ----
    FrameImage capture_frame(App& app);
    std::expected<void, UiError> save_png(const std::string& path, App& app);

  private:
    friend struct detail::WindowPlatform;
    struct StateKey {
        GlobalElementId path;
        std::type_index type;
        friend bool operator==(const StateKey&, const StateKey&) = default;
    };
    struct StateKeyHash {
        std::size_t operator()(const StateKey& k) const {
            return k.path.hash() ^ (k.type.hash_code() * 31);
        }
    };
    struct Deferred {
        AnyElement element;
        Point offset;
        int priority;
        std::size_t order;
    };

    void begin_frame();
    void end_frame(App& app);
    void update_hover();
    std::vector<std::uint64_t> hovered_at(Point position) const;
    void render_scene_into_image(App& app);

    App& app_;
    WindowHandle handle_;
    SharedString title_;
    Size viewport_;
    float scale_ = 1;
    Pixels rem_size_ = 16;
    Hsla background_;
    bool active_ = true;
    bool maximized_ = false;
    bool dirty_ = true;
    bool animation_frame_ = false;
    std::uint64_t frame_ = 0;
    AnyView root_;

    LayoutEngine layout_;
    std::vector<Point> offsets_;
    std::vector<TextStyle> text_styles_;
    GlobalElementId id_path_;
    std::unordered_map<StateKey, std::shared_ptr<void>, StateKeyHash> states_;
    std::unordered_map<StateKey, std::shared_ptr<void>, StateKeyHash> previous_states_;
    std::vector<Bounds> masks_;
    Scene scene_;
    Scene* target_scene_ = &scene_;
    struct OpenGroup {
        OpacityGroup group;
        Scene* outer;
    };
    std::vector<OpenGroup> groups_open_;
    std::vector<Deferred> deferred_;
    std::vector<Hitbox> hitboxes_;
    std::vector<std::uint64_t> hovered_;
    std::unordered_set<std::uint64_t> layers_used_;
    std::map<SharedString, std::vector<Hitbox>> groups_;
    std::optional<CursorStyle> cursor_;
    std::uint64_t cursor_hitbox_ = 0;
    Point mouse_{-1e6f, -1e6f};  // nowhere until the first mouse event
    bool mouse_down_ = false;
    std::vector<GlobalElementId> pressed_;
    std::unique_ptr<detail::WindowPlatform> platform_;
    // Ends with the window, so results arriving later are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kui
