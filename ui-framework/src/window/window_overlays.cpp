// What a window paints above its tree after every other element: the view of a drag under way
// and the tooltip of the hovered element. Also the accessibility nodes elements declare.

#include <algorithm>

#include "ui-framework/drag.hpp"
#include "ui-framework/window.hpp"
#include "window/window_input.hpp"
#include "window/window_members.hpp"

namespace kui {

namespace {

// Lays the view out alone at its own size and paints it with its top-left at `origin`, moved
// in as far as needed to stay inside the window.
void paint_floating(const AnyView& view, Point origin, Window& window, App& app) {
    AnyElement element(std::make_unique<ViewElement>(view));
    Size size = element.layout_as_root(
        {AvailableSpace::max_content(), AvailableSpace::max_content()}, window, app);
    Size room = window.viewport_size();
    origin.x = std::max(0.f, std::min(origin.x, room.width - size.width));
    origin.y = std::max(0.f, std::min(origin.y, room.height - size.height));
    element.prepaint_at(origin, window, app);
    element.paint(window, app);
}

}  // namespace

void Window::request_tooltip(const GlobalElementId& key,
                             std::function<AnyView(Window&, App&)> build, std::string says) {
    // Nested elements with tooltips each ask while they paint, the outer first: the innermost
    // one's request, the last of the frame, is the one the end of the frame takes.
    detail::TooltipState& t = m_->input_->tooltip;
    t.wanted = key;
    t.wanted_build = std::move(build);
    t.wanted_says = std::move(says);
}

void Window::paint_overlays(App& app) {
    detail::TooltipState& t = m_->input_->tooltip;
    const bool asked = t.wanted.has_value();
    // The frame's request: the element that asked before keeps its tooltip (and its hover
    // delay); another one starts the delay afresh.
    if (asked && t.key != t.wanted) {
        if (t.timer)
            app_.foreground().cancel_timer(t.timer);
        const GlobalElementId key = *t.wanted;
        auto build = std::move(t.wanted_build);
        std::string says = std::move(t.wanted_says);
        t = detail::TooltipState{};
        t.key = key;
        t.build = std::move(build);
        t.says = std::move(says);
        std::weak_ptr<bool> alive = m_->alive_;
        App& owner = app_;
        WindowHandle handle = handle_;
        t.timer = app_.foreground().post_after(detail::tooltip_delay, [alive, &owner, handle, key] {
            if (alive.expired())
                return;
            Window* w = owner.find_window(handle);
            if (!w || w->m_->input_->tooltip.key != key)
                return;
            w->m_->input_->tooltip.timer = 0;
            w->m_->input_->tooltip.visible = true;
            w->m_->input_->tooltip.anchor = w->mouse_position() + detail::tooltip_offset;
            w->refresh();
        });
    }
    // The element still asking now says something else (a button whose state changed under the
    // pointer): its shown tooltip is built anew from this frame's builder.
    if (asked && t.key == t.wanted && t.says != t.wanted_says) {
        t.build = std::move(t.wanted_build);
        t.says = std::move(t.wanted_says);
        t.view = AnyView{};
    }
    t.requested = asked;
    if (!t.requested && t.key) {
        if (t.timer)
            app_.foreground().cancel_timer(t.timer);
        t = detail::TooltipState{};
    }
    if (t.visible && t.view.empty() && t.build)
        t.view = t.build(*this, app);
    if (t.visible && !t.view.empty())
        paint_floating(t.view, t.anchor, *this, app);
    if (m_->input_->drag && !m_->input_->drag->view.empty())
        paint_floating(m_->input_->drag->view, m_->mouse_ - m_->input_->drag->cursor_offset, *this,
                       app);
}

// ---- accessibility ----

void Window::push_access_node(AccessInfo info, Bounds bounds) {
    auto& nodes = m_->input_->access_building;
    AccessNode node{std::move(info), bounds, -1, {}, 0};
    node.parent = m_->input_->access_stack.empty() ? -1 : m_->input_->access_stack.back();
    std::size_t siblings = 0;
    if (node.parent >= 0) {
        siblings = nodes[node.parent].children.size();
    } else {
        for (const AccessNode& n : nodes)
            siblings += n.parent < 0;
    }
    std::uint64_t parent_key = node.parent >= 0 ? nodes[node.parent].key : 0x9e3779b97f4a7c15ull;
    // The id path names the element; the place among siblings tells apart elements without
    // an id of their own under one id.
    node.key = (m_->id_path_.hash() * 0x100000001b3ull) ^ (parent_key * 31 + siblings + 1);
    int index = static_cast<int>(nodes.size());
    if (node.parent >= 0)
        nodes[node.parent].children.push_back(index);
    nodes.push_back(std::move(node));
    m_->input_->access_stack.push_back(index);
}

void Window::pop_access_node() {
    if (!m_->input_->access_stack.empty())
        m_->input_->access_stack.pop_back();
}

const std::vector<Window::AccessNode>& Window::access_nodes() const {
    return m_->input_->access_rendered;
}

bool Window::perform_access_action(std::uint64_t key, AccessAction action) {
    std::shared_ptr<const AccessActionHandler> handler;
    for (const AccessNode& node : m_->input_->access_rendered)
        if (node.key == key)
            handler = node.info.actions;
    if (!handler)
        return false;
    // The handler is held here: a frame drawn while it runs replaces the nodes.
    {
        App::UpdateScope scope(app_);
        (*handler)(action, *this, app_);
    }
    refresh();
    return true;
}

}  // namespace kui
