#include "ui-framework/window.hpp"

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/window_platform.hpp"
#include "render/scene_painter.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/frame_phases.hpp"
#include "ui-framework/text_system.hpp"
#include "window/window_input.hpp"

namespace kui {
namespace {

thread_local FramePhases drawn_phases;

// Milliseconds since the mark, which moves on to now.
double lap_ms(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return elapsed;
}

}  // namespace

FramePhases last_frame_phases() {
    return drawn_phases;
}

Rgba FrameImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    float a = p[3] / 255.f;
    if (a <= 0)
        return {0, 0, 0, 0};
    return {p[0] / 255.f / a, p[1] / 255.f / a, p[2] / 255.f / a, a};
}

Window::Window(App& app, WindowHandle handle, const WindowOptions& options)
    : app_(app),
      handle_(handle),
      title_(options.title),
      viewport_(options.size),
      scale_(options.scale_factor > 0 ? options.scale_factor : 1),
      rem_size_(options.rem_size),
      background_(options.background),
      maximized_(options.maximized),
      transparent_titlebar_(options.transparent_titlebar),
      movable_(options.movable),
      resizable_(options.resizable),
      minimizable_(options.minimizable),
      opened_on_(options.display),
      decorations_(options.decorations),
      input_(std::make_unique<detail::WindowInput>()),
      platform_(std::make_unique<detail::WindowPlatform>(*this, app, options)) {
    text_styles_.push_back({});
    masks_.push_back(bounds());
}

Window::~Window() = default;

Pixels Window::line_height() const {
    return text_style().line_height_px(rem_size_);
}

void Window::set_title(SharedString title) {
    title_ = std::move(title);
    platform_->set_title(title_.str());
}

void Window::set_scale_factor(float scale) {
    if (scale <= 0 || scale == scale_)
        return;
    scale_ = scale;
    refresh();
}

void Window::set_active(bool active) {
    if (active_ != active) {
        active_ = active;
        refresh();
    }
}

void Window::set_maximized(bool maximized) {
    if (maximized_ != maximized) {
        maximized_ = maximized;
        refresh();
    }
}

void Window::resize(Size size) {
    if (size == viewport_)
        return;
    viewport_ = size;
    refresh();
}

// ---- frames ----

void Window::begin_frame() {
    layout_.clear();
    scene_.clear();
    target_scene_ = &scene_;
    groups_open_.clear();
    hitboxes_.clear();
    deferred_.clear();
    groups_.clear();
    cursor_.reset();
    cursor_hitbox_ = 0;
    text_styles_.assign(1, {});
    id_path_.path.clear();
    masks_.assign(1, bounds());
    offsets_.clear();
    previous_states_ = std::move(states_);
    states_.clear();
    dirty_ = false;
    animation_frame_ = false;
    input_->begin_frame();
}

// The box around every animated area of this frame and the last, or the whole window.
std::optional<Bounds> Window::changed_by(bool whole) const {
    if (whole)
        return std::nullopt;
    std::optional<Bounds> out;
    for (const std::vector<Bounds>* areas : {&animated_areas_, &animated_before_})
        for (const Bounds& b : *areas) {
            if (b.empty())
                continue;
            out =
                out ? bounds_from_corners(
                          {std::min(out->left(), b.left()), std::min(out->top(), b.top())},
                          {std::max(out->right(), b.right()), std::max(out->bottom(), b.bottom())})
                    : b;
        }
    return out.value_or(Bounds{});
}

void Window::draw(App& app) {
    // Anything but an animation that named its area changes the whole window.
    bool whole = dirty_ || repaint_whole_next_ || frame_ == 0;
    repaint_whole_next_ = false;
    animated_before_ = std::move(animated_areas_);
    animated_areas_.clear();
    FramePhases phases;
    auto mark = std::chrono::steady_clock::now();
    begin_frame();
    scene_.push(QuadPrimitive{bounds(), {}, background_, {}, {}});
    if (!root_.empty()) {
        AnyElement root(std::make_unique<ViewElement>(root_));
        LayoutId id = root.request_layout(*this, app);
        compute_layout(id, {AvailableSpace::definite(viewport_.width),
                            AvailableSpace::definite(viewport_.height)});
        phases.layout_ms = lap_ms(mark);
        root.prepaint(*this, app);
        // Deferred elements prepaint after the tree, in priority order; they may defer more.
        std::vector<Deferred> later;
        while (!deferred_.empty()) {
            std::vector<Deferred> batch = std::move(deferred_);
            deferred_.clear();
            std::stable_sort(batch.begin(), batch.end(), [](const Deferred& a, const Deferred& b) {
                return a.priority < b.priority;
            });
            for (Deferred& d : batch) {
                push_element_offset(d.offset);
                d.element.prepaint(*this, app);
                pop_element_offset();
                later.push_back(std::move(d));
            }
        }
        std::stable_sort(later.begin(), later.end(), [](const Deferred& a, const Deferred& b) {
            return a.priority < b.priority;
        });
        update_hover();
        phases.prepaint_ms = lap_ms(mark);
        root.paint(*this, app);
        // Listeners register while painting: a deferred element's go under the node it was
        // declared in.
        for (Deferred& d : later) {
            input_->node_stack.push_back(input_->deferred_parents[d.order]);
            d.element.paint(*this, app);
            input_->node_stack.pop_back();
        }
        paint_overlays(app);
    } else {
        update_hover();
    }
    finish_input_frame(app);
    changed_area_ = changed_by(whole);
    phases.paint_ms = lap_ms(mark);
    end_frame(app);
    phases.present_ms = lap_ms(mark);
    drawn_phases = phases;
}

void Window::end_frame(App& app) {
    ++frame_;
    app.text_system().end_frame();
    platform_->set_cursor(cursor_);
    platform_->present();
    run_frame_hook(app, handle_);
}

// ---- layout ----

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout_.request_layout(style, children, rem_size_);
}

LayoutId Window::request_layout(const StyleRefinement& style, std::span<const LayoutId> children) {
    return layout_.request_layout(style, children, rem_size_);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
    return layout_.request_measured_layout(style, std::move(measure), rem_size_);
}

LayoutId Window::request_measured_layout(MeasureFn measure) {
    return layout_.request_measured_layout(std::move(measure));
}

void Window::compute_layout(LayoutId root, SizeOf<AvailableSpace> available) {
    layout_.compute_layout(root, available);
}

Bounds Window::layout_bounds(LayoutId id) const {
    return layout_.layout_bounds(id).offset(element_offset());
}

void Window::push_element_offset(Point offset) {
    offsets_.push_back(element_offset() + offset);
}
void Window::pop_element_offset() {
    offsets_.pop_back();
}

Size Window::measure_element(AnyElement& element, SizeOf<AvailableSpace> available, App& app) {
    return element.layout_as_root(available, *this, app);
}

// ---- text style, ids ----

void Window::push_text_style(const TextStyleRefinement& refinement) {
    if (refinement.empty()) {
        ++text_styles_.back().unchanged_pushes;
        return;
    }
    text_styles_.push_back({refined(text_styles_.back().style, refinement)});
}
void Window::pop_text_style() {
    if (text_styles_.back().unchanged_pushes > 0)
        --text_styles_.back().unchanged_pushes;
    else if (text_styles_.size() > 1)
        text_styles_.pop_back();
}
void Window::push_element_id(const ElementId& id) {
    id_path_.path.push_back(id);
}
void Window::pop_element_id() {
    id_path_.path.pop_back();
}

// ---- masks ----

void Window::push_content_mask(Bounds b, Corners<Pixels> radii) {
    Bounds clipped = masks_.back().intersect(b);
    masks_.push_back(clipped);
    target_scene_->push(PushClip{clipped, radii});
}
void Window::pop_content_mask() {
    if (masks_.size() > 1)
        masks_.pop_back();
    target_scene_->push(PopClip{});
}
void Window::push_opacity(float opacity, Bounds bounds) {
    OpacityGroup group{std::clamp(opacity, 0.f, 1.f), bounds, std::make_shared<Scene>()};
    groups_open_.push_back({group, target_scene_});
    target_scene_ = group.content.get();
}

void Window::pop_opacity() {
    if (groups_open_.empty())
        return;
    OpenGroup open = std::move(groups_open_.back());
    groups_open_.pop_back();
    target_scene_ = open.outer;
    target_scene_->push(std::move(open.group));
}

// ---- hitboxes ----

Hitbox Window::insert_hitbox(Bounds b, HitboxBehavior behavior) {
    static std::uint64_t next_id = 1;  // unique across windows and frames
    Hitbox h{next_id++, masks_.back().intersect(b), behavior, std::nullopt};
    if (!id_path_.path.empty())
        h.owner = id_path_;
    hitboxes_.push_back(h);
    return h;
}

std::vector<std::uint64_t> Window::hovered_at(Point p) const {
    std::vector<std::uint64_t> out;
    for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it) {
        if (!it->bounds.contains(p))
            continue;
        out.push_back(it->id);
        if (it->behavior == HitboxBehavior::block_mouse)
            break;
    }
    return out;
}

void Window::update_hover() {
    hovered_ = hovered_at(mouse_);
    hovered_before_ = hovered_;
    pressed_hitboxes_.clear();
    if (mouse_down_ && !input_->press_taken)
        pressed_hitboxes_ = hovered_at(press_position_);
}

bool Window::is_hovered(const Hitbox& h) const {
    return std::find(hovered_.begin(), hovered_.end(), h.id) != hovered_.end();
}

bool Window::is_pressed(const GlobalElementId& id) const {
    return mouse_down_ && std::find(pressed_.begin(), pressed_.end(), id) != pressed_.end();
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& h) {
    if (is_hovered(h) && h.id >= cursor_hitbox_) {
        cursor_ = style;
        cursor_hitbox_ = h.id;
    }
}

void Window::push_group_hitbox(const SharedString& group, const Hitbox& h) {
    groups_[group].push_back(h);
}
void Window::pop_group_hitbox(const SharedString& group) {
    auto it = groups_.find(group);
    if (it != groups_.end() && !it->second.empty())
        it->second.pop_back();
}
std::optional<Hitbox> Window::group_hitbox(const SharedString& group) const {
    auto it = groups_.find(group);
    if (it == groups_.end() || it->second.empty())
        return std::nullopt;
    return it->second.back();
}

// ---- painting ----

void Window::paint_quad(QuadPrimitive quad) {
    target_scene_->push(std::move(quad));
}

void Window::paint_shadows(Bounds b, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows) {
    for (const BoxShadow& s : shadows)
        target_scene_->push(ShadowPrimitive{b, radii, s});
}

void Window::paint_path(Path path, Hsla color) {
    target_scene_->push(PathPrimitive{std::move(path), color, std::nullopt, true});
}

void Window::paint_stroke(Path path, Hsla color, StrokeStyle stroke) {
    bool aa = stroke.antialias;
    target_scene_->push(PathPrimitive{std::move(path), color, std::move(stroke), aa});
}

void Window::paint_shaped_line(const ShapedLine& line, Point origin, Pixels line_height) {
    target_scene_->push(TextPrimitive{line, origin, line_height});
}

void Window::paint_svg(SharedString path, Bounds b, Hsla color, float rotation_radians) {
    target_scene_->push(SvgPrimitive{std::move(path), b, color, rotation_radians});
}

void Window::paint_image(std::shared_ptr<const ImageData> image, Bounds b, Corners<Pixels> radii) {
    target_scene_->push(ImagePrimitive{std::move(image), b, radii});
}

void Window::paint_layer(std::uint64_t key, Bounds b, const std::function<void()>& draw) {
    float scale = platform_->device_scale();
    QSize device(std::max(1, static_cast<int>(std::ceil(b.size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(b.size.height * scale))));
    if (platform_->has_layer(key, device)) {
        target_scene_->push(LayerPrimitive{key, b, nullptr});
        return;
    }
    auto content = std::make_shared<Scene>();
    Scene* outer = target_scene_;
    target_scene_ = content.get();
    draw();
    target_scene_ = outer;
    target_scene_->push(LayerPrimitive{key, b, std::move(content)});
}

void Window::paint_layer_async(std::uint64_t slot, std::uint64_t key, Bounds b,
                               const std::function<void()>& draw) {
    float scale = platform_->device_scale();
    QSize device(std::max(1, static_cast<int>(std::ceil(b.size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(b.size.height * scale))));
    auto& state = platform_->async_layers[slot];
    bool current = state.shown == key && platform_->has_layer(slot, device);
    if (platform_->has_slot_image(slot))
        target_scene_->push(LayerPrimitive{slot, b, nullptr});  // current, or the last one
    if (current || state.pending == key)
        return;
    auto content = std::make_shared<Scene>();
    Scene* outer = target_scene_;
    target_scene_ = content.get();
    draw();
    target_scene_ = outer;
    state.pending = key;
    std::weak_ptr<bool> alive = alive_;
    App& app = app_;
    WindowHandle handle = handle_;
    app_.background().run([content, device, scale, b, slot, key, alive, &app, handle] {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            detail::RenderCaches caches;
            caches.ui_thread = false;
            SvgRenderer no_icons;
            QPainter p(&image);
            p.scale(scale, scale);
            p.translate(-b.origin.x, -b.origin.y);
            p.setRenderHint(QPainter::Antialiasing);
            detail::paint_scene(p, *content, scale, caches, no_icons);
        }
        // The scene goes back with the image, so that what it holds is released on the UI thread.
        app.foreground().post([image = std::move(image), content, slot, key, alive, &app, handle] {
            if (alive.expired())
                return;
            Window* w = app.find_window(handle);
            if (!w)
                return;
            auto& layer = w->platform_->caches.layers[slot];
            layer.image = image;
            layer.frame = w->platform_->caches.frame;
            auto& state = w->platform_->async_layers[slot];
            state.shown = key;
            if (state.pending == key)
                state.pending.reset();
            w->refresh();
        });
    });
}

void Window::defer_draw(AnyElement element, Point offset, int priority) {
    std::size_t order = input_->deferred_parents.size();
    // Under the window's own node until the element's place paints.
    input_->deferred_parents.push_back(0);
    deferred_.push_back({std::move(element), offset, priority, order});
}

namespace detail {

void WindowInput::note_deferred(Window& window, const void* element) {
    WindowInput& input = *window.input_;
    input.deferred_orders.emplace_back(element, input.deferred_parents.size());
}

void WindowInput::place_deferred(Window& window, const void* element) {
    WindowInput& input = *window.input_;
    for (const auto& [noted, order] : input.deferred_orders)
        if (noted == element && order < input.deferred_parents.size())
            input.deferred_parents[order] = input.node_stack.back();
}

}  // namespace detail

// ---- output ----

FrameImage Window::capture_frame(App& app) {
    if (frame_ == 0 || needs_draw()) {
        App::UpdateScope scope(app);
        draw(app);
    }
    QImage image = platform_->render_image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    FrameImage out;
    out.width = image.width();
    out.height = image.height();
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgba[static_cast<std::size_t>(y) * out.width * 4], image.constScanLine(y),
                    static_cast<std::size_t>(out.width) * 4);
    return out;
}

std::expected<void, UiError> Window::save_png(const std::string& path, App& app) {
    FrameImage frame = capture_frame(app);
    QImage image(frame.rgba.data(), frame.width, frame.height, frame.width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
    // Written beside the target and renamed over it, so a failed write leaves any old file.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(
            UiError{"cannot write " + path + ": " + file.errorString().toStdString()});
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return std::unexpected(UiError{"cannot write " + path + ": the PNG could not be encoded"});
    }
    if (!file.commit())
        return std::unexpected(
            UiError{"cannot write " + path + ": " + file.errorString().toStdString()});
    return {};
}

}  // namespace kui
