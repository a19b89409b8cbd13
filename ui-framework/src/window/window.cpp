/*
 * Keeps one window's state and turns its root view into presented frames. Calls such as refresh
 * set flags; draw later resets the per-frame state in begin_frame, then lays out, prepaints and
 * paints the tree, and end_frame presents the result. Elements call back into the window during
 * those passes, and the stacks of offsets, masks, text styles and ids give each call its context,
 * so pushes and pops must pair. Primitives go to target_scene_, which layers and opacity groups
 * swap for a scene of their own and then restore.
 */
#include "ui-framework/window.hpp"

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "kelvanor-platform/thread_cpu_time.hpp"
#include "platform/window_platform.hpp"
#include "render/scene_painter.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/frame_phases.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/text_system.hpp"
#include "ui-framework/window_bounds.hpp"
#include "window/window_input.hpp"
#include "window/window_members.hpp"

namespace kui {
namespace {

// Written at the end of a full draw and read on the same thread. A frame that repaints boxes alone
// returns before that point and leaves the previous times here.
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

// Colours are stored multiplied by alpha, so they are divided by it again: bytes 64, 0, 0, 128
// give an alpha of about 0.5 and a red of 0.25 / 0.5 = 0.5. A point outside the image gives a
// default Rgba, and zero alpha returns early to avoid dividing by zero.
Rgba FrameImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    // The cast comes first so that the index is computed as size_t, not int. With a width of 10,
    // pixel (2, 1) starts at byte (10 + 2) * 4 = 48.
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    float a = p[3] / 255.f;
    if (a <= 0)
        return {0, 0, 0, 0};
    return {p[0] / 255.f / a, p[1] / 255.f / a, p[2] / 255.f / a, a};
}

Window::Window(App& app, WindowHandle handle, const WindowOptions& options)
    : app_(app), handle_(handle), m_(std::make_unique<detail::WindowMembers>(options)) {
    m_->input_ = std::make_unique<detail::WindowInput>();
    m_->platform_ = std::make_unique<detail::WindowPlatform>(*this, app, options);
    // The bottom entries of the style and mask stacks: text_style(), content_mask() and
    // insert_hitbox read back() without checking for an empty stack.
    m_->text_styles_.push_back({});
    m_->masks_.push_back(bounds());
}

Window::~Window() {
    // Runs while m_ still exists, since members are destroyed after the destructor's body.
    detail::forget_window_bounds_observers(*this);
}

detail::WindowMembers::WindowMembers(const WindowOptions& options)
    : title_(options.title),
      viewport_(options.size),
      scale_(options.scale_factor > 0 ? options.scale_factor : 1),
      rem_size_(options.rem_size),
      background_(options.background),
      maximized_(options.maximized),
      movable_(options.movable),
      resizable_(options.resizable),
      minimizable_(options.minimizable),
      opened_on_(options.display),
      decorations_(options.decorations) {}

detail::WindowMembers::~WindowMembers() = default;

Size Window::viewport_size() const {
    return m_->viewport_;
}
Bounds Window::bounds() const {
    return {{0, 0}, m_->viewport_};
}
float Window::scale_factor() const {
    return m_->scale_;
}
Pixels Window::rem_size() const {
    return m_->rem_size_;
}
// Layout requests take the rem size as they are made, so a new value shows after the tree has been
// laid out again.
void Window::set_rem_size(Pixels rem) {
    m_->rem_size_ = rem;
    refresh();
}
bool Window::is_active() const {
    return m_->active_;
}
bool Window::is_maximized() const {
    return m_->maximized_;
}
const SharedString& Window::title() const {
    return m_->title_;
}
bool Window::is_fullscreen() const {
    return m_->fullscreen_;
}
WindowDecorations Window::decorations() const {
    return m_->decorations_;
}
Tiling Window::tiling() const {
    return m_->tiling_;
}
Pixels Window::client_inset() const {
    return m_->client_inset_;
}
void Window::on_close(std::function<void(Window&, App&)> cb) {
    m_->close_handlers_.push_back(std::move(cb));
}
std::optional<Pixels> Window::titlebar_height() const {
    return m_->titlebar_height_;
}
void Window::set_root(AnyView root) {
    m_->root_ = std::move(root);
}
const AnyView& Window::root() const {
    return m_->root_;
}
// Draws nothing itself: needs_draw() reports the flag until begin_frame clears it.
void Window::refresh() {
    m_->dirty_ = true;
}
void Window::request_animation_frame() {
    m_->animation_frame_ = true;
    // With no area named, the next frame must report the whole window as changed.
    m_->repaint_whole_next_ = true;
}
void Window::request_animation_frame(Bounds area) {
    m_->animation_frame_ = true;
    // A named area lets changed_area() stay small. It also rules out drawing boxes alone, because
    // the tree has to run for the animation to advance.
    m_->animated_areas_.push_back(area);
}
bool Window::needs_draw() const {
    return m_->dirty_ || m_->animation_frame_;
}
// No value means the whole window changed; an empty Bounds means that no area did.
const std::optional<Bounds>& Window::changed_area() const {
    return m_->changed_area_;
}
std::uint64_t Window::frame_count() const {
    return m_->frame_;
}
const Scene& Window::scene() const {
    return m_->scene_;
}
// Each entry is already the sum of those below it, so the last one is the whole offset.
Point Window::element_offset() const {
    return m_->offsets_.empty() ? Point{} : m_->offsets_.back();
}
const TextStyle& Window::text_style() const {
    return m_->text_styles_.back().style;
}
const GlobalElementId& Window::current_global_id() const {
    return m_->id_path_;
}
Bounds Window::content_mask() const {
    return m_->masks_.back();
}
std::optional<CursorStyle> Window::cursor_style() const {
    return m_->cursor_;
}
Point Window::mouse_position() const {
    return m_->mouse_;
}
void Window::fill(Bounds bounds, Hsla color) {
    paint_quad(QuadPrimitive{bounds, {}, color, {}, {}});
}

// Finds the state an element kept under its id path and type, or null if there is none. State
// found in the previous frame moves into this one; what no element asks for stays behind and is
// dropped when the next begin_frame replaces previous_states_.
void* Window::kept_element_state(const ElementId& id, std::type_index type) {
    push_element_id(id);
    // The id is on the path just long enough to build the key, so equal ids under different
    // parents get separate states.
    StateKey key{m_->id_path_, type};
    pop_element_id();
    if (auto it = m_->states_.find(key); it != m_->states_.end())
        return it->second.get();
    auto prev = m_->previous_states_.find(key);
    if (prev == m_->previous_states_.end())
        return nullptr;
    // Moving the shared_ptr leaves the object where it is, so its address is the same from frame
    // to frame.
    std::shared_ptr<void> value = std::move(prev->second);
    m_->previous_states_.erase(prev);
    return m_->states_.emplace(std::move(key), std::move(value)).first->second.get();
}

void* Window::keep_element_state(const ElementId& id, std::type_index type,
                                 std::shared_ptr<void> state) {
    push_element_id(id);
    StateKey key{m_->id_path_, type};
    pop_element_id();
    // emplace does not overwrite: if the key already has a state this frame, that one stays and is
    // returned, and the one passed in is released.
    return m_->states_.emplace(std::move(key), std::move(state)).first->second.get();
}

Pixels Window::line_height() const {
    return text_style().line_height_px(m_->rem_size_);
}

void Window::set_title(SharedString title) {
    m_->title_ = std::move(title);
    m_->platform_->set_title(m_->title_.str());
}

void Window::set_scale_factor(float scale) {
    // A scale of zero or below is ignored, as layer sizes are multiplied by the scale.
    if (scale <= 0 || scale == m_->scale_)
        return;
    m_->scale_ = scale;
    refresh();
    // Another scale is another display as far as the window's place goes.
    notify_window_bounds_changed(*this, app_);
}

void Window::set_active(bool active) {
    if (m_->active_ == active)
        return;
    m_->active_ = active;
    refresh();
    // An observer may end its own or another's subscription while it runs.
    auto& observers = m_->activation_observers_;
    // Ended subscriptions are merely marked, so their entries are cleared out here, before the
    // next round.
    std::erase_if(observers, [](const auto& o) { return !o->live; });
    // The copy keeps the loop valid if a callback subscribes and grows the list; that new observer
    // hears of the next change. Testing live again skips one ended earlier in this round.
    const auto told = observers;
    for (const auto& o : told)
        if (o->live)
            o->fn(*this, app_);
}

Subscription Window::observe_activation(std::function<void(Window&, App&)> cb) {
    auto observer = std::make_shared<detail::WindowMembers::ActivationObserver>(
        detail::WindowMembers::ActivationObserver{.fn = std::move(cb), .live = true});
    m_->activation_observers_.push_back(observer);
    // A weak pointer, so the subscription does not keep the callback alive and does nothing once
    // the window has let the observer go.
    return Subscription([weak = std::weak_ptr(observer)] {
        if (auto o = weak.lock())
            o->live = false;
    });
}

void Window::set_maximized(bool maximized) {
    if (m_->maximized_ != maximized) {
        m_->maximized_ = maximized;
        refresh();
        notify_window_bounds_changed(*this, app_);
    }
}

void Window::resize(Size size) {
    if (size == m_->viewport_)
        return;
    // Stored before the notice goes out, so that an observer asking for the bounds gets the new
    // size.
    m_->viewport_ = size;
    refresh();
    notify_window_bounds_changed(*this, app_);
}

// ---- frames ----

void Window::begin_frame() {
    m_->layout_.clear();
    m_->scene_.clear();
    // Painting starts in the window's own scene, whatever scene the target was left on.
    m_->target_scene_ = &m_->scene_;
    m_->groups_open_.clear();
    m_->hitboxes_.clear();
    m_->deferred_.clear();
    m_->alone_boxes_.clear();
    m_->alone_repaints_.clear();
    m_->groups_.clear();
    m_->cursor_.reset();
    m_->cursor_hitbox_ = 0;
    m_->text_styles_.assign(1, {});
    m_->id_path_.path.clear();
    m_->masks_.assign(1, bounds());
    m_->offsets_.clear();
    // This frame's states become the previous ones, which destroys those left unclaimed since the
    // frame before. The clear that follows is needed because a moved-from container has no
    // guaranteed contents.
    m_->previous_states_ = std::move(m_->states_);
    m_->states_.clear();
    // Cleared before the tree runs, so a refresh or animation request made while drawing survives
    // and asks for another frame.
    m_->dirty_ = false;
    m_->animation_frame_ = false;
    m_->input_->begin_frame();
}

// The box around every animated area of this frame and the last, or the whole window.
std::optional<Bounds> Window::changed_by(bool whole) const {
    if (whole)
        return std::nullopt;
    std::optional<Bounds> out;
    // The last frame's areas count too: what was painted there may have moved away and must be
    // painted over. Areas spanning x 0 to 10 and 20 to 30 give one box from 0 to 30.
    for (const std::vector<Bounds>* areas : {&m_->animated_areas_, &m_->animated_before_})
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

// Draws one frame, either by replacing boxes in the kept scene or by running the whole tree. The
// full path depends on its order: layout, prepaint, hover, paint, input, then presenting.
void Window::draw(App& app) {
    if (can_draw_boxes_alone()) {
        draw_boxes_alone(app);
        return;
    }
    // Anything but an animation that named its area changes the whole window; so does a box
    // asked to repaint alone that this frame cannot repaint by itself.
    bool whole =
        m_->dirty_ || m_->repaint_whole_next_ || m_->frame_ == 0 || !m_->alone_repaints_.empty();
    // These flags and lists are reset after `whole` has been worked out from them, and before the
    // tree runs and fills them again for the next frame.
    m_->repaint_whole_next_ = false;
    m_->animated_before_ = std::move(m_->animated_areas_);
    m_->animated_areas_.clear();
    FramePhases phases;
    auto mark = std::chrono::steady_clock::now();
    m_->frame_started_at_ = mark;
    m_->frame_cpu_start_ = kelvanor::platform::thread_cpu_time();
    begin_frame();
    // Pushed first so that the tree paints over it.
    m_->scene_.push(QuadPrimitive{bounds(), {}, m_->background_, {}, {}});
    if (!m_->root_.empty()) {
        AnyElement root(std::make_unique<ViewElement>(m_->root_));
        LayoutId id = root.request_layout(*this, app);
        compute_layout(id, {AvailableSpace::definite(m_->viewport_.width),
                            AvailableSpace::definite(m_->viewport_.height)});
        phases.layout_ms = lap_ms(mark);
        root.prepaint(*this, app);
        // Deferred elements prepaint after the tree, in priority order; they may defer more.
        std::vector<Deferred> later;
        while (!m_->deferred_.empty()) {
            // The batch is taken out before it runs, because prepainting an element may call
            // defer_draw and grow deferred_. The outer loop then picks up the newcomers.
            std::vector<Deferred> batch = std::move(m_->deferred_);
            m_->deferred_.clear();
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
        // Each batch was sorted by itself, so they are sorted together for painting: priorities 0
        // and 5, then a nested 1, become 0, 1, 5. The stable sort keeps equal priorities in the
        // order they were prepainted.
        std::stable_sort(later.begin(), later.end(), [](const Deferred& a, const Deferred& b) {
            return a.priority < b.priority;
        });
        // After prepaint, so that the hitboxes it added count, and before paint, so that
        // is_hovered() answers for this frame's ids.
        update_hover();
        phases.prepaint_ms = lap_ms(mark);
        root.paint(*this, app);
        // Listeners register while painting: a deferred element's go under the node it was
        // declared in.
        for (Deferred& d : later) {
            m_->input_->node_stack.push_back(m_->input_->deferred_parents[d.order]);
            d.element.paint(*this, app);
            m_->input_->node_stack.pop_back();
        }
        paint_overlays(app);
    } else {
        update_hover();
    }
    finish_input_frame(app);
    report_frame_hover(app);
    // Worked out after painting, when the tree has named its animated areas, and before end_frame
    // presents the frame.
    m_->changed_area_ = changed_by(whole);
    phases.paint_ms = lap_ms(mark);
    end_frame(app);
    phases.present_ms = lap_ms(mark);
    drawn_phases = phases;
}

void Window::end_frame(App& app) {
    // The whole tree has painted: a slot it left out is no longer shown.
    m_->platform_->drop_async_layers_not_painted_in(m_->frame_);
    // Counted up after the drop above, since paint_layer_async marked this frame's slots with the
    // number current until now.
    ++m_->frame_;
    app.text_system().end_frame();
    // Holds no value if no hovered hitbox set a cursor in this frame.
    m_->platform_->set_cursor(m_->cursor_);
    detail::present_frame(*this, *m_, app);
}

namespace detail {

// The last step of both kinds of frame; the caller must have set frame_cpu_start_ when the frame
// began. The figures are this thread's CPU time, so waiting is not counted.
void present_frame(Window& window, WindowMembers& members, App& app) {
    const auto before_submission = kelvanor::platform::thread_cpu_time();
    if (members.frame_captures_.empty())
        members.platform_->present();
    else
        hand_over_captured_frame(window, members, app);
    const auto after_submission = kelvanor::platform::thread_cpu_time();
    run_frame_hook(app, window.handle());
    const auto submission = after_submission - before_submission;
    // Everything since the frame began except submission, with the frame hook's own time included.
    // Start 10, submission from 15 to 17 and now 18 give 2 for submission and 18 - 10 - 2 = 6 for
    // construction.
    const auto construction =
        kelvanor::platform::thread_cpu_time() - members.frame_cpu_start_ - submission;
    run_frame_timing_hook(app, window.handle(), construction, submission);
}

}  // namespace detail

// ---- layout ----

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
    return m_->layout_.request_layout(style, children, m_->rem_size_);
}

LayoutId Window::request_layout(const StyleRefinement& style, std::span<const LayoutId> children) {
    return m_->layout_.request_layout(style, children, m_->rem_size_);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
    return m_->layout_.request_measured_layout(style, std::move(measure), m_->rem_size_);
}

LayoutId Window::request_measured_layout(MeasureFn measure) {
    return m_->layout_.request_measured_layout(std::move(measure));
}

void Window::compute_layout(LayoutId root, SizeOf<AvailableSpace> available) {
    m_->layout_.compute_layout(root, available);
}

// The offset in force at the time of the call is added, so the same id gives other bounds under
// another offset.
Bounds Window::layout_bounds(LayoutId id) const {
    return m_->layout_.layout_bounds(id).offset(element_offset());
}

void Window::push_element_offset(Point offset) {
    // Stores the running sum: pushing (10, 0) and then (5, 3) leaves (15, 3) on top.
    m_->offsets_.push_back(element_offset() + offset);
}
void Window::pop_element_offset() {
    m_->offsets_.pop_back();
}

Size Window::measure_element(AnyElement& element, SizeOf<AvailableSpace> available, App& app) {
    return element.layout_as_root(available, *this, app);
}

// ---- text style, ids ----

void Window::push_text_style(const TextStyleRefinement& refinement) {
    // An empty refinement is counted on the top entry instead of copying the whole style.
    if (refinement.empty()) {
        ++m_->text_styles_.back().unchanged_pushes;
        return;
    }
    m_->text_styles_.push_back({refined(m_->text_styles_.back().style, refinement)});
}
// Undoes the latest push, counted ones first. After a real push and an empty one, the first pop
// lowers the count and the second removes the style. The bottom entry stays.
void Window::pop_text_style() {
    if (m_->text_styles_.back().unchanged_pushes > 0)
        --m_->text_styles_.back().unchanged_pushes;
    else if (m_->text_styles_.size() > 1)
        m_->text_styles_.pop_back();
}
void Window::push_element_id(const ElementId& id) {
    m_->id_path_.path.push_back(id);
}
void Window::pop_element_id() {
    m_->id_path_.path.pop_back();
}

// ---- masks ----

void Window::push_content_mask(Bounds b, Corners<Pixels> radii) {
    // Nested masks can only shrink. The stack clips hitboxes, while the PushClip clips what is
    // painted.
    Bounds clipped = m_->masks_.back().intersect(b);
    m_->masks_.push_back(clipped);
    m_->target_scene_->push(PushClip{clipped, radii});
}
void Window::pop_content_mask() {
    if (m_->masks_.size() > 1)
        m_->masks_.pop_back();
    m_->target_scene_->push(PopClip{});
}
void Window::push_opacity(float opacity, Bounds bounds) {
    OpacityGroup group{std::clamp(opacity, 0.f, 1.f), bounds, std::make_shared<Scene>()};
    // The stored copy shares the content scene with `group`, so the raw target pointer set next
    // stays valid until the group is popped.
    m_->groups_open_.push_back({group, m_->target_scene_});
    m_->target_scene_ = group.content.get();
}

void Window::pop_opacity() {
    if (m_->groups_open_.empty())
        return;
    OpenGroup open = std::move(m_->groups_open_.back());
    m_->groups_open_.pop_back();
    // The target goes back to the outer scene first, so that the finished group lands there as a
    // single primitive.
    m_->target_scene_ = open.outer;
    m_->target_scene_->push(std::move(open.group));
}

// ---- hitboxes ----

Hitbox Window::insert_hitbox(Bounds b, HitboxBehavior behavior) {
    static std::uint64_t next_id = 1;  // unique across windows and frames
    // Clipped to the current mask, so the hidden part of an element takes no mouse. Ids rise with
    // each insertion, which set_cursor_style relies on.
    Hitbox h{next_id++, m_->masks_.back().intersect(b), behavior};
    m_->hitboxes_.push_back(h);
    return h;
}

// Walks from the last inserted hitbox to the first, so the topmost comes first, and stops below a
// block_mouse box. A block_press box is passed over: with normal A, block_press B and normal C
// stacked upwards, hovering gives C and A.
std::vector<std::uint64_t> Window::hovered_at(Point p) const {
    std::vector<std::uint64_t> out;
    for (auto it = m_->hitboxes_.rbegin(); it != m_->hitboxes_.rend(); ++it) {
        if (!it->bounds.contains(p) || it->behavior == HitboxBehavior::block_press)
            continue;
        out.push_back(it->id);
        if (it->behavior == HitboxBehavior::block_mouse)
            break;
    }
    return out;
}

// Unlike hovering, a press includes a block_press box and stops there: the same stack of A, B and
// C gives C and B.
std::vector<std::uint64_t> Window::pressed_at(Point p) const {
    std::vector<std::uint64_t> out;
    for (auto it = m_->hitboxes_.rbegin(); it != m_->hitboxes_.rend(); ++it) {
        if (!it->bounds.contains(p))
            continue;
        out.push_back(it->id);
        if (it->behavior != HitboxBehavior::normal)
            break;
    }
    return out;
}

void Window::update_hover() {
    m_->hovered_ = hovered_at(m_->mouse_);
    m_->hovered_before_ = m_->hovered_;
    // Hitbox ids are new in each full frame, so a held press is looked up again from where it
    // began.
    m_->pressed_hitboxes_.clear();
    if (m_->mouse_down_ && !m_->input_->press_taken)
        m_->pressed_hitboxes_ = pressed_at(m_->press_position_);
}

bool Window::is_hovered(const Hitbox& h) const {
    return std::find(m_->hovered_.begin(), m_->hovered_.end(), h.id) != m_->hovered_.end();
}

void Window::set_cursor_style(CursorStyle style, const Hitbox& h) {
    // The hitbox inserted last wins whatever the order of calls, and the same hitbox may change
    // its own choice.
    if (is_hovered(h) && h.id >= m_->cursor_hitbox_) {
        m_->cursor_ = style;
        m_->cursor_hitbox_ = h.id;
    }
}

void Window::push_group_hitbox(const SharedString& group, const Hitbox& h) {
    // A stack for each name, so that an inner group hides an outer one of the same name until it
    // is popped.
    m_->groups_[group].push_back(h);
}
void Window::pop_group_hitbox(const SharedString& group) {
    auto it = m_->groups_.find(group);
    if (it != m_->groups_.end() && !it->second.empty())
        it->second.pop_back();
}
std::optional<Hitbox> Window::group_hitbox(const SharedString& group) const {
    auto it = m_->groups_.find(group);
    if (it == m_->groups_.end() || it->second.empty())
        return std::nullopt;
    return it->second.back();
}

// ---- painting ----

void Window::paint_quad(QuadPrimitive quad) {
    m_->target_scene_->push(std::move(quad));
}

void Window::paint_shadows(Bounds b, Corners<Pixels> radii, const std::vector<BoxShadow>& shadows) {
    for (const BoxShadow& s : shadows)
        m_->target_scene_->push(ShadowPrimitive{b, radii, s});
}

void Window::paint_path(Path path, Hsla color) {
    m_->target_scene_->push(PathPrimitive{std::move(path), color, std::nullopt, true});
}

void Window::paint_stroke(Path path, Hsla color, StrokeStyle stroke) {
    // Read first, because the stroke is moved from before the last field is filled.
    bool aa = stroke.antialias;
    m_->target_scene_->push(PathPrimitive{std::move(path), color, std::move(stroke), aa});
}

void Window::paint_shaped_line(const ShapedLine& line, Point origin, Pixels line_height) {
    m_->target_scene_->push(TextPrimitive{line, origin, line_height});
}

void Window::paint_svg(SharedString path, Bounds b, Hsla color, float rotation_radians) {
    m_->target_scene_->push(SvgPrimitive{std::move(path), b, color, rotation_radians});
}

void Window::paint_image(std::shared_ptr<const ImageData> image, Bounds b, Corners<Pixels> radii) {
    m_->target_scene_->push(ImagePrimitive{std::move(image), b, radii, 0.0F, {}});
}

void Window::paint_turned_image(std::shared_ptr<const ImageData> image, Bounds b, float degrees,
                                Point pivot) {
    m_->target_scene_->push(ImagePrimitive{std::move(image), b, {}, degrees, pivot});
}

// Records a layer's content once and reuses its image while the platform has one for this key and
// device size. `draw` is not called on a hit, so content that changes needs another key.
void Window::paint_layer(std::uint64_t key, Bounds b, const std::function<void()>& draw) {
    float scale = m_->platform_->device_scale();
    // Rounded up so that no edge is cut, and at least one pixel: a width of 100.2 at scale 1.5
    // gives 151.
    QSize device(std::max(1, static_cast<int>(std::ceil(b.size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(b.size.height * scale))));
    if (m_->platform_->has_layer(key, device)) {
        m_->target_scene_->push(LayerPrimitive{key, b, nullptr});
        return;
    }
    auto content = std::make_shared<Scene>();
    Scene* outer = m_->target_scene_;
    m_->target_scene_ = content.get();
    draw();
    m_->target_scene_ = outer;
    m_->target_scene_->push(LayerPrimitive{key, b, std::move(content)});
}

namespace {

// Paints a layer's content straight into `target`: its primitives are in window coordinates.
void paint_content_in_place(const Scene& content, Scene& target) {
    for (const Primitive& item : content.items())
        target.push(item);
}

}  // namespace

// Paints a slot whose image is made on a background thread. The slot names the place and the key
// its content. Until the image for a new key is ready, the slot shows its last image, or paints
// its content directly if the size changed and the caller chose that; with no earlier image it
// shows nothing.
void Window::paint_layer_async(std::uint64_t slot, std::uint64_t key, Bounds b,
                               const std::function<void()>& draw, WhileResized while_resized) {
    float scale = m_->platform_->device_scale();
    QSize device(std::max(1, static_cast<int>(std::ceil(b.size.width * scale))),
                 std::max(1, static_cast<int>(std::ceil(b.size.height * scale))));
    auto& state = m_->platform_->async_layers[slot];
    // Marks the slot as in use; end_frame drops the slots that were not painted in its frame.
    state.painted_frame = m_->frame_;
    const bool last_image = m_->platform_->has_slot_image(slot);
    const bool same_size = m_->platform_->has_layer(slot, device);
    bool current = state.shown == key && same_size;
    const bool in_place =
        !current && last_image && !same_size && while_resized == WhileResized::paint_in_place;
    if (last_image && !in_place)
        m_->target_scene_->push(LayerPrimitive{slot, b, nullptr});  // current, or the last one
    if (current)
        return;
    // This content is already being made, so no second job is started. Its recorded scene can
    // still be painted in place meanwhile.
    if (state.pending == key) {
        if (in_place && state.pending_content)
            paint_content_in_place(*state.pending_content, *m_->target_scene_);
        return;
    }
    // `draw` runs here, on the UI thread; the background job gets just the recorded primitives.
    auto content = std::make_shared<Scene>();
    Scene* outer = m_->target_scene_;
    m_->target_scene_ = content.get();
    draw();
    m_->target_scene_ = outer;
    if (in_place)
        paint_content_in_place(*content, *m_->target_scene_);
    state.pending = key;
    state.pending_content = content;
    // The job carries a weak pointer and the handle rather than the window, which may close before
    // the job ends.
    std::weak_ptr<bool> alive = m_->alive_;
    App& app = app_;
    WindowHandle handle = handle_;
    app_.background().run([content, device, scale, b, slot, key, alive, &app, handle] {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels.
        image.fill(Qt::transparent);
        {
            // Caches of the job's own, so it shares none with the UI thread. The block ends the
            // painter before the image is moved away.
            detail::RenderCaches caches;
            caches.ui_thread = false;
            SvgRenderer no_icons;
            QPainter p(&image);
            p.scale(scale, scale);
            // The scene is in window coordinates while the image starts at the box's corner. With
            // the corner at x 40 and scale 2, something at x 50 lands on pixel 20.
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
            auto& platform = *w->m_->platform_;
            // A slot that frames stopped painting meanwhile has given up its state: its image
            // would be kept for nothing.
            auto found = platform.async_layers.find(slot);
            if (found == platform.async_layers.end())
                return;
            auto& layer = platform.caches.layers[slot];
            layer.image = image;
            layer.frame = platform.caches.frame;
            auto& state = found->second;
            state.shown = key;
            // A newer key may have been asked for meanwhile. Its job is still running, so its
            // pending entry must stay.
            if (state.pending == key) {
                state.pending.reset();
                state.pending_content.reset();
            }
            // The image is shown by the next frame, which this asks for.
            w->refresh();
        });
    });
}

void Window::defer_draw(AnyElement element, Point offset, int priority) {
    // The position in deferred_parents ties the element to its parent node and stays right when
    // draw sorts the elements.
    std::size_t order = m_->input_->deferred_parents.size();
    // Under the window's own node until the element's place paints.
    m_->input_->deferred_parents.push_back(0);
    m_->deferred_.push_back({std::move(element), offset, priority, order});
}

namespace detail {

void WindowInput::note_deferred(Window& window, const void* element) {
    WindowInput& input = *window.m_->input_;
    // Notes the position the next defer_draw will take, so this must come before that call.
    input.deferred_orders.emplace_back(element, input.deferred_parents.size());
}

void WindowInput::place_deferred(Window& window, const void* element) {
    WindowInput& input = *window.m_->input_;
    // Runs while the element's place paints, when the top of node_stack is the node it was
    // declared in; draw then paints the deferred element under that node. The range test skips a
    // note that no defer_draw followed.
    for (const auto& [noted, order] : input.deferred_orders)
        if (noted == element && order < input.deferred_parents.size())
            input.deferred_parents[order] = input.node_stack.back();
}

}  // namespace detail

// ---- output ----

FrameImage Window::capture_frame(App& app) {
    // Draws first if nothing has been drawn yet or a change is waiting, so that the image is up to
    // date.
    if (m_->frame_ == 0 || needs_draw()) {
        App::UpdateScope scope(app);
        draw(app);
    }
    return detail::frame_image_of(m_->platform_->render_image());
}

std::expected<void, UiError> Window::save_png(const std::string& path, App& app) {
    FrameImage frame = capture_frame(app);
    // The QImage uses the frame's bytes without copying them, so `frame` must outlive it.
    QImage image(frame.rgba.data(), frame.width, frame.height, frame.width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
    // Written beside the target and renamed over it, so a failed write leaves any old file.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(
            UiError{"cannot write " + path + ": " + file.errorString().toStdString()});
    if (!image.save(&file, "PNG")) {
        // Without this, the file could still be committed with part of an image in it.
        file.cancelWriting();
        return std::unexpected(UiError{"cannot write " + path + ": the PNG could not be encoded"});
    }
    // The rename happens here, so a write can still fail at this point.
    if (!file.commit())
        return std::unexpected(
            UiError{"cannot write " + path + ": " + file.errorString().toStdString()});
    return {};
}

}  // namespace kui
