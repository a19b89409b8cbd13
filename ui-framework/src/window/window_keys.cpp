// Keyboard side of a window: focus, the dispatch tree of key contexts, focus handles and action
// listeners that each frame builds, keystrokes matched to key bindings, actions sent along the
// focus path, and the focused text input handler.

#include <algorithm>

#include "platform/window_platform.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/window.hpp"
#include "window/window_input.hpp"
#include "window/window_members.hpp"

namespace kui {

// ---- focus handles ----

namespace {
std::uint64_t next_focus_id = 1;
}

FocusHandle::FocusHandle() : cell_(std::make_shared<detail::FocusCell>()) {
    cell_->id = FocusId{next_focus_id++};
}

void FocusHandle::focus(Window& window) const {
    window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const {
    auto f = window.focused();
    return f && f->id() == id();
}

bool FocusHandle::contains_focused(const Window& window) const {
    auto f = window.focused();
    return f && window.focus_contains(id(), f->id());
}

WeakFocusHandle FocusHandle::downgrade() const {
    WeakFocusHandle w;
    w.cell_ = cell_;
    w.id_ = cell_->id;
    return w;
}

std::optional<FocusHandle> WeakFocusHandle::upgrade() const {
    if (auto cell = cell_.lock())
        return FocusHandle(std::move(cell));
    return std::nullopt;
}

// ---- focus in the window ----

std::optional<FocusHandle> Window::focused() const {
    return m_->input_->focused.upgrade();
}

void Window::focus(const FocusHandle& handle) {
    if (m_->input_->focused.id() == handle.id() && m_->input_->focused.upgrade())
        return;
    m_->input_->focused = handle.downgrade();
    refresh();
}

void Window::blur() {
    m_->input_->focused = WeakFocusHandle();
    refresh();
}

bool Window::focus_contains(FocusId outer, FocusId inner) const {
    const detail::DispatchTree& tree = *m_->input_->rendered;
    int outer_node = tree.node_of(outer);
    if (outer_node < 0)
        return false;
    for (int n = tree.node_of(inner); n >= 0; n = tree.nodes[n].parent)
        if (n == outer_node)
            return true;
    return false;
}

namespace {

// Tab stops in tab order: by index, then in paint order.
// A focus tracked by several elements is one stop, where the first of them was painted: a
// control that stands in the order for a popup's focus keeps the popup's own element out of it.
std::vector<FocusHandle> ordered_tab_stops(const detail::DispatchTree& tree) {
    std::vector<std::pair<int, FocusHandle>> stops;
    for (const detail::TabStop& s : tree.tab_stops) {
        auto h = s.handle.upgrade();
        if (!h || std::any_of(stops.begin(), stops.end(),
                              [&](const auto& stop) { return stop.second == *h; }))
            continue;
        stops.emplace_back(s.tab_index, *h);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FocusHandle> out;
    for (auto& [index, h] : stops)
        out.push_back(std::move(h));
    return out;
}

}  // namespace

void Window::focus_next() {
    std::vector<FocusHandle> stops = ordered_tab_stops(*m_->input_->rendered);
    if (stops.empty())
        return;
    auto current = focused();
    auto it = current ? std::find(stops.begin(), stops.end(), *current) : stops.end();
    focus(it == stops.end() || it + 1 == stops.end() ? stops.front() : *(it + 1));
}

void Window::focus_prev() {
    std::vector<FocusHandle> stops = ordered_tab_stops(*m_->input_->rendered);
    if (stops.empty())
        return;
    auto current = focused();
    auto it = current ? std::find(stops.begin(), stops.end(), *current) : stops.end();
    focus(it == stops.end() || it == stops.begin() ? stops.back() : *(it - 1));
}

namespace {

Subscription add_focus_listener(detail::WindowInput& input, detail::FocusListener::Kind kind,
                                FocusId id,
                                std::function<void(const FocusOutEvent&, Window&, App&)> fn) {
    auto listener = std::make_shared<detail::FocusListener>(
        detail::FocusListener{kind, id, std::move(fn), true});
    input.focus_listeners.push_back(listener);
    std::weak_ptr<detail::FocusListener> weak = listener;
    return Subscription([weak] {
        if (auto l = weak.lock())
            l->active = false;
    });
}

}  // namespace

Subscription Window::on_focus_out(const FocusHandle& h,
                                  std::function<void(const FocusOutEvent&, Window&, App&)> cb) {
    return add_focus_listener(*m_->input_, detail::FocusListener::Kind::focus_out, h.id(),
                              std::move(cb));
}

Subscription Window::on_focus(const FocusHandle& h, std::function<void(Window&, App&)> cb) {
    return add_focus_listener(
        *m_->input_, detail::FocusListener::Kind::focus, h.id(),
        [cb = std::move(cb)](const FocusOutEvent&, Window& w, App& a) { cb(w, a); });
}

Subscription Window::on_blur(const FocusHandle& h, std::function<void(Window&, App&)> cb) {
    return add_focus_listener(
        *m_->input_, detail::FocusListener::Kind::blur, h.id(),
        [cb = std::move(cb)](const FocusOutEvent&, Window& w, App& a) { cb(w, a); });
}

// ---- the dispatch tree ----

void Window::push_dispatch_node() {
    detail::DispatchTree& tree = m_->input_->building;
    detail::DispatchNode node;
    node.parent = m_->input_->node_stack.back();
    tree.nodes.push_back(std::move(node));
    m_->input_->node_stack.push_back(static_cast<int>(tree.nodes.size()) - 1);
}

void Window::pop_dispatch_node() {
    if (m_->input_->node_stack.size() > 1)
        m_->input_->node_stack.pop_back();
}

void Window::set_key_context(SharedString context) {
    m_->input_->building.nodes[m_->input_->node_stack.back()].context = std::move(context);
}

void Window::track_focus(const FocusHandle& handle) {
    detail::DispatchTree& tree = m_->input_->building;
    int node = m_->input_->node_stack.back();
    tree.nodes[node].focus = handle.id();
    tree.node_of_focus[handle.id().value] = node;
    if (handle.is_tab_stop())
        tree.tab_stops.push_back({handle.downgrade(), handle.tab_index_value()});
}

void Window::on_key_down(KeyDownListener listener) {
    m_->input_->building.nodes[m_->input_->node_stack.back()].key_down.push_back(
        std::move(listener));
}

void Window::on_action(std::type_index type, ActionListener listener, DispatchPhase phase) {
    m_->input_->building.nodes[m_->input_->node_stack.back()].actions.push_back(
        {type, phase, std::move(listener)});
}

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler) {
    m_->input_->building.input_handlers.push_back({handle.id(), std::move(handler)});
}

InputHandler* Window::input_handler() const {
    auto f = focused();
    if (!f)
        return nullptr;
    for (const detail::InputRegistration& r : m_->input_->rendered->input_handlers)
        if (r.focus == f->id())
            return r.handler.get();
    return nullptr;
}

void Window::record_text_input(PaintedTextInput input) {
    m_->input_->building.text_inputs.push_back(input);
}

const std::vector<PaintedTextInput>& Window::text_inputs() const {
    return m_->input_->rendered->text_inputs;
}

namespace {

std::vector<int> focus_path_nodes(const detail::DispatchTree& tree,
                                  const std::optional<FocusHandle>& focus) {
    // Without focus, keys go to the outermost element that listens for them (the window's root).
    int node = tree.nodes.size() > 1 && tree.nodes[1].parent == 0 ? 1 : 0;
    if (focus && tree.node_of(focus->id()) >= 0)
        node = tree.node_of(focus->id());
    return tree.path_to(node);
}

std::vector<int> focus_path_nodes(const detail::WindowInput& input) {
    return focus_path_nodes(*input.rendered, input.focused.upgrade());
}

}  // namespace

std::vector<SharedString> Window::context_stack() const {
    std::vector<SharedString> out;
    for (int n : focus_path_nodes(*m_->input_))
        if (m_->input_->rendered->nodes[n].context)
            out.push_back(*m_->input_->rendered->nodes[n].context);
    return out;
}

std::vector<SharedString> Window::context_stack_of(const FocusHandle& handle) const {
    std::vector<SharedString> out;
    const detail::DispatchTree& tree = *m_->input_->rendered;
    const int node = tree.node_of(handle.id());
    if (node < 0)
        return out;
    for (int n : tree.path_to(node))
        if (tree.nodes[n].context)
            out.push_back(*tree.nodes[n].context);
    return out;
}

// ---- dispatch ----

bool Window::dispatch_action(const Action& action) {
    std::shared_ptr<const detail::DispatchTree> held = m_->input_->rendered;
    return dispatch_action_along(action, *held, focus_path_nodes(*m_->input_));
}

bool Window::dispatch_action_to(const Action& action, const std::optional<FocusHandle>& focus) {
    std::shared_ptr<const detail::DispatchTree> held = m_->input_->rendered;
    return dispatch_action_along(action, *held, focus_path_nodes(*held, focus));
}

bool Window::dispatch_action_along(const Action& action, const detail::DispatchTree& tree,
                                   const std::vector<int>& path) {
    std::type_index type = action.type_id();
    m_->input_->stopped = false;
    for (int n : path)
        for (auto& a : tree.nodes[n].actions) {
            if (a.type != type || a.phase != DispatchPhase::capture)
                continue;
            a.listener(action, *this, app_);
            if (m_->input_->stopped)
                return true;
        }
    // A bubble listener that lets the action go on has not handled it: if every listener does,
    // the keystroke goes on to its next binding and to the key listeners.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (auto& a : tree.nodes[*it].actions) {
            if (a.type != type || a.phase != DispatchPhase::bubble)
                continue;
            m_->input_->propagate_requested = false;
            a.listener(action, *this, app_);
            if (m_->input_->stopped || !m_->input_->propagate_requested)
                return true;
        }
    return app_.dispatch_global_action(action, *this);
}

bool Window::last_input_was_keyboard() const {
    return m_->input_->last_input_was_keyboard;
}

namespace {

// A keystroke that puts a character into a text field: one printable key or space, with no
// command modifier (shift still types).
bool types_text(const Keystroke& k) {
    const Modifiers& m = k.modifiers;
    return k.key_char && !m.control && !m.alt && !m.platform && !m.function &&
           (k.key.size() == 1 || k.key == "space");
}

}  // namespace

bool Window::dispatch_keystroke(const KeyDownEvent& event) {
    run_input_hook(app_);
    m_->input_->last_input_was_keyboard = true;
    std::shared_ptr<const detail::DispatchTree> held = m_->input_->rendered;
    const detail::DispatchTree& tree = *held;
    std::vector<int> path = focus_path_nodes(*m_->input_);
    m_->input_->stopped = false;
    for (int n : path)
        for (auto& l : tree.nodes[n].key_down) {
            l(event, DispatchPhase::capture, *this, app_);
            if (m_->input_->stopped)
                return true;
        }
    std::vector<const SharedString*> contexts;
    contexts.reserve(path.size());
    for (int n : path)
        contexts.push_back(tree.nodes[n].context ? &*tree.nodes[n].context : nullptr);
    // A text field keeps the keys that type: a binding that holds only around the focused field
    // (a window-wide space for play and pause, say) does not take the field's space or letters.
    const std::size_t typing_depth =
        types_text(event.keystroke) && input_handler() != nullptr ? path.size() : 0;
    // Every binding of the keystroke goes along the path it was matched on: a listener that
    // lets its action go on may move the focus (a closed select opening on enter), and the
    // outer binding (the dialog's enter) still belongs to where the key was pressed.
    for (const Keymap::Match& m : app_.keymap().matches(event.keystroke, contexts))
        if (static_cast<std::size_t>(m.depth) >= typing_depth &&
            dispatch_action_along(*m.binding->action, tree, path))
            return true;
    m_->input_->stopped = false;
    // A key that reached a key listener was handled by it, whether or not the listener let the
    // key go on to the listeners around it.
    bool heard = false;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        for (auto& l : tree.nodes[*it].key_down) {
            heard = true;
            l(event, DispatchPhase::bubble, *this, app_);
            if (m_->input_->stopped)
                return true;
        }
    const Modifiers& m = event.keystroke.modifiers;
    if (event.keystroke.key_char && !m.control && !m.alt && !m.platform) {
        if (InputHandler* handler = input_handler()) {
            handler->replace_text_in_range(std::nullopt, *event.keystroke.key_char, *this, app_);
            return true;
        }
    }
    return heard;
}

// ---- after each frame ----

namespace {

bool in_path(const std::vector<FocusId>& path, FocusId id) {
    return std::find(path.begin(), path.end(), id) != path.end();
}

}  // namespace

void Window::finish_input_frame(App& app) {
    m_->input_->rendered =
        std::make_shared<const detail::DispatchTree>(std::move(m_->input_->building));
    m_->input_->building = detail::DispatchTree{};
    std::swap(m_->input_->access_rendered, m_->input_->access_building);
    // The handles focus lies in: none without focus, even where keys then go to the root.
    std::optional<FocusHandle> now = focused();
    std::vector<FocusId> path;
    if (now && m_->input_->rendered->node_of(now->id()) >= 0)
        for (int n : m_->input_->rendered->path_to(m_->input_->rendered->node_of(now->id())))
            if (m_->input_->rendered->nodes[n].focus)
                path.push_back(*m_->input_->rendered->nodes[n].focus);
    // A focused handle its element did not paint still counts as focused.
    if (now && !in_path(path, now->id()))
        path.push_back(now->id());
    std::vector<FocusId> before = std::move(m_->input_->focus_path);
    m_->input_->focus_path = path;
    WeakFocusHandle was = m_->input_->focused_before;
    m_->input_->focused_before = now ? now->downgrade() : WeakFocusHandle();
    bool has_input = input_handler() != nullptr;
    if (before != path || has_input != m_->input_->had_input_handler)
        m_->platform_->update_input_method();
    m_->input_->had_input_handler = has_input;
    if (before == path)
        return;
    for (const AccessNode& node : m_->input_->access_rendered)
        if (node.info.state.focused)
            m_->platform_->announce_focus(node.key);
    FocusId now_id = now ? now->id() : FocusId{};
    FocusOutEvent out{was};
    std::vector<std::shared_ptr<detail::FocusListener>> listeners = m_->input_->focus_listeners;
    std::erase_if(m_->input_->focus_listeners, [](const auto& l) { return !l->active; });
    using Kind = detail::FocusListener::Kind;
    for (auto& l : listeners) {
        if (!l->active)
            continue;
        bool fire = false;
        switch (l->kind) {
            case Kind::focus_out:
                fire = in_path(before, l->id) && !in_path(path, l->id);
                break;
            case Kind::focus:
                fire = now_id == l->id && was.id() != l->id;
                break;
            case Kind::blur:
                fire = was.id() == l->id && now_id != l->id;
                break;
        }
        if (fire)
            l->fn(out, *this, app);
    }
}

}  // namespace kui
