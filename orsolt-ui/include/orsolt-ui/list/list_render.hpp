#pragma once
// How a list state draws itself each frame: it measures one row per section, brings the row table
// up to date, carries out a pending scroll, and builds the search row (when searchable), the row
// area (the rows in view, or the delegate's empty view) and the vertical scrollbar. Included by
// list_state.hpp; not on its own.

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/list/list_search_box.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

template <class D>
kui::AnyElement ListState<D>::render_list_item(IndexPath index, kui::Window& window, Cx& cx) {
    bool selected = selected_index && selected_index->section == index.section &&
                    selected_index->row == index.row;
    auto row = kui::div();
    row.id(kui::SharedString(index.element_id()))
        .w_full()
        .relative_position()
        .overflow_hidden()
        .role(kui::AccessRole::list_item)
        .aria_selected(selected)
        .aria_position_in_set(static_cast<int>(index.row) + 1,
                              static_cast<int>(rows_cache.total_items));
    row.child(delegate.render_item(index, selected, window, cx));
    // A list whose rows cannot be selected takes no pointer input on them: a click neither
    // selects nor confirms, and a right click marks nothing.
    if (selectable)
        attach_row_pointer_handlers(row, index, cx);
    // The box draws nothing itself: the item draws its selected and hovered looks, so a rounded
    // item look shows no square box colour behind it.
    return kui::into_any(std::move(row));
}

template <class D>
void ListState<D>::attach_row_pointer_handlers(kui::Div& row, IndexPath index, Cx& cx) {
    auto weak = cx.weak_entity();
    row.on_click([weak, index](const kui::ClickEvent& e, kui::Window& w, kui::App& app) {
        bool secondary = e.modifiers().secondary();
        (void)app.update(weak,
                         [&](ListState& self, Cx& c) { self.click_row(index, secondary, w, c); });
    });
    row.on_mouse_down(kui::MouseButton::right, [weak, index](const kui::MouseDownEvent&,
                                                             kui::Window&, kui::App& app) {
        (void)app.update(weak, [&](ListState& self, Cx& c) { self.right_press_row(index, c); });
    });
}

template <class D>
ElementRows ListState<D>::build_rows(std::size_t first, std::size_t last, const RowsCache& rows,
                                     kui::Window& window, Cx& cx) {
    ElementRows out;
    out.reserve(last - first);
    const auto& lines = *rows.rows;
    for (std::size_t p = first; p < last; ++p) {
        auto cell = kui::div();
        cell.size_full();
        if (p < lines.size()) {
            const RowEntry& line = lines[p];
            std::optional<kui::AnyElement> child;
            if (line.kind == RowEntry::Kind::Entry)
                child = render_list_item(line.index, window, cx);
            else if (line.kind == RowEntry::Kind::SectionHeader)
                child = delegate.render_section_header(line.index.section, window, cx);
            else
                child = delegate.render_section_footer(line.index.section, window, cx);
            if (child)
                cell.child(std::move(*child));
        }
        out.push_back(kui::into_any(std::move(cell)));
    }
    return out;
}

namespace list_detail {

// The query row's side padding, in pixels at 14 px per rem: narrower for small lists.
inline constexpr float query_row_padding_small_px = 6;
inline constexpr float query_row_padding_px = 8;

// A row's size at its narrowest: every row of its section is then drawn at the list's width.
inline kui::Size measure(kui::AnyElement element, kui::Window& window, kui::App& app) {
    return window.measure_element(
        element, {kui::AvailableSpace::min_content(), kui::AvailableSpace::min_content()}, app);
}

inline kui::DefiniteLength padding_or_zero(const std::optional<kui::DefiniteLength>& l) {
    return l ? *l : kui::DefiniteLength(kui::px(0));
}

}  // namespace list_detail

template <class D>
kui::AnyElement ListState<D>::render(kui::Window& window, Cx& cx) {
    kui::App& app = cx.app();
    // 1. One row per section is built and measured; every row of the section takes its size.
    std::size_t sections = delegate.sections_count(app);
    std::vector<std::uint64_t> counts;
    MeasuredSizes measured;
    for (std::size_t s = 0; s < sections; ++s) {
        std::size_t n = delegate.items_count(s, app);
        counts.push_back(n);
        kui::Size item{};
        if (n > 0) {
            IndexPath probe = item_to_measure_index.section == s && item_to_measure_index.row < n
                                  ? item_to_measure_index
                                  : IndexPath{s, 0, 0};
            item = list_detail::measure(render_list_item(probe, window, cx), window, app);
        }
        kui::Size header{};
        if (auto h = delegate.render_section_header(s, window, app))
            header = list_detail::measure(std::move(*h), window, app);
        measured.items.push_back(item);
        measured.headers.push_back(header);
        measured.footers.push_back({});
    }
    // 2. The row table.
    rows_cache.refresh_if_changed(counts, measured);
    // 3. A pending scroll, taken whether or not its row is still there.
    if (auto request = std::exchange(deferred_scroll_to_index, std::nullopt))
        if (auto position = rows_cache.position_of(request->index))
            virtual_list_scroll_to_item(scroll_handle, *position, request->strategy);
    // 4. The search box's placeholder follows the options. It is copied only when it differs: a
    //    notify made while the window draws marks every window for a new frame once the draw is
    //    over, so a copy on every draw would have the windows drawn again without end.
    if (searchable && options.search_placeholder &&
        app.read(query_input).placeholder_text != options.search_placeholder->view()) {
        std::string text(options.search_placeholder->view());
        app.update(query_input, [&](InputState& q, kui::Context<InputState>& qcx) {
            q.placeholder_text = std::move(text);
            qcx.notify();
        });
    }
    // 5. The list root.
    auto weak = cx.weak_entity();
    auto root = kui::div();
    root.key_context("List")
        .id("list-state")
        .track_focus(focus_handle)
        .flex()
        .flex_col()
        .size_full()
        .relative_position()
        .overflow_hidden();
    // 6. The query row.
    if (searchable) {
        float side = options.size.kind == SizeStep::Kind::small
                         ? list_detail::query_row_padding_small_px
                         : list_detail::query_row_padding_px;
        root.child(kui::div()
                       .px(kui::rems(side / 14))
                       .border_b(kui::rems(1.F / 14))
                       .border_color(design::design_color("border"))
                       .child(list_search_box(query_input, options.size, window, app)));
    }
    // 7. The actions, on every render, whatever the list holds.
    root.template on_action<ui::Cancel>([weak](const ui::Cancel&, kui::Window& w, kui::App& a) {
        (void)a.update(weak, [&](ListState& s, Cx& c) { s.cancel(w, c); });
        w.propagate();  // owners further out close their popups on it too
    });
    root.template on_action<ui::Confirm>(
        [weak](const ui::Confirm& action, kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](ListState& s, Cx& c) { s.confirm(action.secondary, w, c); });
        });
    root.template on_action<ui::SelectDown>(
        [weak](const ui::SelectDown&, kui::Window& w, kui::App& a) {
            (void)a.update(weak, [&](ListState& s, Cx& c) { s.select_down(w, c); });
        });
    root.template on_action<ui::SelectUp>([weak](const ui::SelectUp&, kui::Window& w, kui::App& a) {
        (void)a.update(weak, [&](ListState& s, Cx& c) { s.select_up(w, c); });
    });
    // 8. The row area.
    auto area = kui::div();
    area.flex().flex_col().flex_grow(1).relative_position().size_full().overflow_hidden();
    if (options.max_height)
        area.max_h(*options.max_height);
    if (rows_cache.total_items == 0) {
        area.child(delegate.render_empty(window, app));
    } else {
        RowsCache rows = rows_cache;
        auto builder = [weak, rows](std::size_t first, std::size_t last, kui::Window& w,
                                    kui::App& a) {
            auto built = a.update(
                weak, [&](ListState& s, Cx& c) { return s.build_rows(first, last, rows, w, c); });
            return built ? std::move(*built) : ElementRows{};
        };
        auto list = vertical_virtual_list("virtual-list", rows_cache.row_sizes, builder);
        list.pt(list_detail::padding_or_zero(options.paddings.top))
            .pr(list_detail::padding_or_zero(options.paddings.right))
            .pb(list_detail::padding_or_zero(options.paddings.bottom))
            .pl(list_detail::padding_or_zero(options.paddings.left));
        if (options.max_height)
            list.sizing(VirtualListSizing::infer);
        list.track_scroll(scroll_handle);
        area.child(std::move(list));
    }
    if (options.scrollbar_visible)
        area.child(Scrollbar::make(scroll_handle).axis(ScrollbarAxis::Vertical));
    root.child(std::move(area));
    // 9. A press outside the list takes the right-click mark away.
    if (right_clicked_index) {
        root.on_mouse_down_out([weak](const kui::MouseDownEvent&, kui::Window&, kui::App& a) {
            (void)a.update(weak, [](ListState& s, Cx& c) {
                s.right_clicked_index.reset();
                c.notify();
            });
        });
    }
    return kui::into_any(std::move(root));
}

}  // namespace orsolt::ui
