// Drawing a page's side column every frame: the videos and the column rows in a stack whose
// handles share out its height, drop zones for dragged rows and widgets, and its "Add Row"
// buttons: under the rows, or fading in at the bottom edge of an empty column under the videos.

#include <algorithm>
#include <cmath>
#include <memory>

#include "kelvanor-desk/components/fractional_stack/fractional_stack.hpp"
#include "kelvanor-desk/page/add_row_menu.hpp"
#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/row_controls.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/page/widget_width_handles.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/drop_indicator.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

using PageHandle = kui::WeakEntity<TelemetryPage>;

// Both lengths are fractions of a 14-pixel rem (4 / 14 and 32 / 14), so they follow the window's
// rem size, while the handle's height stays in fixed pixels.
constexpr float slot_gap_rems = 0.2857143F;  // 4 logical pixels
constexpr float foot_rems = 2.2857143F;      // 32 logical pixels
constexpr float handle_px = 8.0F;

// Which of the two payloads a drag in progress would bring here, decided when the frame is drawn.
struct DropAcceptance {
    bool rows = false;
    bool widgets = false;
};

// At most one flag comes back true, because the first payload type that matches decides the
// answer. With no drag, or one carrying another payload, both stay false and the zones show no
// mark.
DropAcceptance accepted_drags(const TelemetryPage& page, const kui::Window& window,
                              const kui::App& app) {
    const kui::ActiveDrag* drag = window.active_drag();
    if (drag == nullptr)
        return {};
    if (const auto* row = drag->payload_as<DraggedRow>())
        return {.rows = page.column_accepts(*row), .widgets = false};
    if (const auto* widget = drag->payload_as<DraggedWidget>())
        return {.rows = false, .widgets = page.column_accepts(*widget, app)};
    return {};
}

// A zone of the column marks its drop filled only, or along its top or bottom edge.
kui::StyleModifier column_drop_look(orsolt::ui::DropEdges edge, const kui::App& app) {
    const orsolt::ui::Theme& theme = orsolt::ui::Theme::global(app);
    // An edge of `none` fills the zone; otherwise the look marks the bottom edge for `bottom` and
    // the top edge for any other value.
    const kui::StyleRefinement look =
        edge == orsolt::ui::DropEdges::none
            ? orsolt::ui::drop_indicator_style({}, edge, theme)
            : orsolt::ui::drop_edge_style({}, edge == orsolt::ui::DropEdges::bottom, theme);
    // The look is worked out now and copied into the closure, so the modifier needs no theme when
    // it runs. It ignores the refinement handed to it and returns its own.
    return [look](kui::StyleRefinement) { return look; };
}

// A drop zone of the column: rows, and widgets when `takes_widgets`, land at column index `index`.
kui::Div column_drop_zone(kui::ElementId id, const PageHandle& page, std::size_t index,
                          bool takes_widgets, orsolt::ui::DropEdges edge, DropAcceptance accepted,
                          const kui::App& app) {
    auto zone = kui::div();
    // The drop handler is attached whatever `accepted` says; that value only decides whether the
    // zone lights up under a drag. The handler keeps a weak page handle and a copied index, so it
    // holds on to nothing from this frame.
    zone.id(std::move(id))
        .on_drop<DraggedRow>([page, index](const DraggedRow& row, kui::Window&, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                p.move_row_to_column(row, index, cx);
            });
        });
    if (accepted.rows)
        zone.drag_over<DraggedRow>(column_drop_look(edge, app));
    // A zone that takes no widgets ends here, with neither a widget handler nor a widget look.
    if (!takes_widgets)
        return zone;
    zone.on_drop<DraggedWidget>(
        [page, index](const DraggedWidget& widget, kui::Window&, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                p.move_widget_to_column(widget, index, cx);
            });
        });
    if (accepted.widgets)
        zone.drag_over<DraggedWidget>(column_drop_look(edge, app));
    return zone;
}

// Takes the zone out of the flow and stretches it over its positioned parent, so that it covers
// the slot without using any of its height.
kui::Div over_slot(kui::Div zone) {
    zone.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return zone;
}

// Records where a canvas covering its parent was laid out.
kui::AnyElement bounds_probe(std::function<void(RevealRect, kui::Window&)> record) {
    // The bounds are known only once layout has run, after the elements were built. Code that
    // reads the recorded value while building a frame therefore sees the previous frame's bounds,
    // or none on the first. The second callback is empty because the probe paints nothing.
    auto probe = kui::canvas(
        [record = std::move(record)](kui::Bounds b, kui::Window& window, kui::App&) {
            record(RevealRect{b.origin.x, b.origin.y, b.size.width, b.size.height}, window);
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

// The handle on the top edge of slot `front + 1`: pressing it starts a drag that trades height
// between that slot and the one above.
kui::AnyElement stack_handle(std::size_t front, const PageHandle& page) {
    auto handle = kui::div();
    // The bar is 8 pixels high and raised by 4, so it lies half over the slot above and half over
    // its own, centred on the boundary.
    handle.id(kui::ElementId("column-stack-handle", front))
        .absolute()
        .left(kui::px(0))
        .top(kui::px(-handle_px / 2.0F))
        .w_full()
        .h(kui::px(handle_px))
        .cursor(kui::CursorStyle::resize_row)
        .on_mouse_down(kui::MouseButton::left, [page, front](const kui::MouseDownEvent& e,
                                                             kui::Window& w, kui::App& app) {
            // Keeps the press from also reaching the elements around the handle.
            w.stop_propagation();
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>&) {
                PageColumn& column = *p.column_view;
                // The press is ignored until the stack has a measured height, since the move
                // listener divides by it, and when there is no slot below `front` to trade with.
                if (!column.stack_bounds || column.stack_bounds->height <= 0.0F ||
                    front + 1 >= p.column_stack.size())
                    return;
                // The drag keeps the shares and height as they were at the press. Each move is
                // worked out from this snapshot and not from the previous step, so rounding does
                // not build up and bringing the pointer back to `press_y` brings back the starting
                // shares.
                column.drag = ColumnHandleDrag{.front = front,
                                               .press_y = e.position.y,
                                               .stack_height = column.stack_bounds->height,
                                               .shares = p.column_stack};
            });
        });
    return kui::into_any(std::move(handle));
}

// Whether a share of `now` moved by more than the stack's threshold from `before`.
bool shares_moved(const std::vector<float>& before, const std::vector<float>& now) {
    // A change in the number of slots counts as a move, and returning here also keeps the loop
    // below from indexing past the shorter vector.
    if (before.size() != now.size())
        return true;
    for (std::size_t k = 0; k < now.size(); ++k)
        if (std::fabs(now[k] - before[k]) > fractional_stack_threshold)
            return true;
    return false;
}

// While a handle is dragged, the page keeps each step of the stack as its videos' and rows'
// heights, as the main rows' stack does, so that the saved page follows the drag; a step too
// small to see is left for the next one. The release has nothing left to keep.
void listen_handle_drag(kui::Window& window, const PageHandle& page,
                        const std::weak_ptr<const PageColumn>& column) {
    // The weak pointer lets the listener look at the column's state without keeping it alive.
    window.on_mouse_move([page, column](const kui::MouseMoveEvent& e, kui::DispatchPhase phase,
                                        kui::Window& w, kui::App& app) {
        // Each event is delivered once per dispatch phase; acting only on the bubble phase handles
        // it once.
        if (phase != kui::DispatchPhase::bubble || e.left_window())
            return;
        // Most moves drag no handle: they leave the page alone.
        if (const auto live = column.lock(); !live || !live->drag)
            return;
        update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            const auto& drag = p.column_view->drag;
            if (!drag)
                return;
            // The pointer's travel becomes a fraction of the stack's height: pressed at 100 and
            // now at 160 in a stack 400 pixels high, the delta is 60 / 400 = 0.15.
            std::vector<float> shares = drag_column_shares(
                drag->shares, drag->front, (e.position.y - drag->press_y) / drag->stack_height);
            // The comparison is with the last step kept, not with the press, so a slow drag adds
            // up until it crosses the threshold.
            if (!shares_moved(p.column_stack, shares))
                return;
            p.column_stack = shares;
            p.on_column_stack_resized(shares, cx);
            cx.notify();
            w.refresh();
        });
    });
    window.on_mouse_up(
        [page](const kui::MouseUpEvent& e, kui::DispatchPhase phase, kui::Window&, kui::App& app) {
            if (phase != kui::DispatchPhase::bubble || e.button != kui::MouseButton::left)
                return;
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                if (!p.column_view->drag)
                    return;
                // Once the drag is cleared, the next render_column reads the shares back from the
                // rows through sync_column_stack.
                p.column_view->drag.reset();
                cx.notify();
            });
        });
}

}  // namespace

// Uses the application's clock once render_column has stored it, and the steady clock before the
// first render. The result tells the caller whether a redraw is needed.
bool PageColumn::recompute() {
    const kui::Instant now = clock != nullptr ? clock->now() : std::chrono::steady_clock::now();
    return update_add_row_reveal(reveal, now);
}

bool PageColumn::on_pointer_move(const kui::MouseMoveEvent& event) {
    reveal.pointer = std::pair{event.position.x, event.position.y};
    return recompute();
}

bool PageColumn::on_pointer_exit() {
    // An empty position stands for a pointer outside the window; keeping the last one would let
    // the reveal be decided from a place the pointer has left.
    reveal.pointer.reset();
    return recompute();
}

// The fade is linear in the time since the last change. With a disclosure of 200 ms, 50 ms after
// the change gives 0.25 when revealing and 1 - 0.25 = 0.75 when hiding.
float edge_foot_opacity(const AddRowReveal& reveal, kui::Instant now,
                        std::chrono::milliseconds disclosure, bool reduced_motion) {
    // A default-constructed instant means the reveal has not changed yet, so there is no fade to
    // compute and the button stays hidden.
    if (reveal.last_change == kui::Instant{})
        return 0.0F;
    if (reduced_motion)
        return reveal.revealed ? 1.0F : 0.0F;
    float t = 1.0F;
    // A disclosure of zero skips the division and leaves `t` at 1, which puts the fade at its end
    // at once.
    if (disclosure.count() > 0) {
        const std::chrono::duration<float, std::milli> since = now - reveal.last_change;
        t = std::clamp(since.count() / static_cast<float>(disclosure.count()), 0.0F, 1.0F);
    }
    return reveal.revealed ? t : 1.0F - t;
}

// Moves height between slots `front` and `front + 1` only; their sum, and so the total of the
// stack, is unchanged. An index without a slot below returns the shares as they came.
std::vector<float> drag_column_shares(std::vector<float> shares, std::size_t front, float delta) {
    if (front + 1 >= shares.size())
        return shares;
    float& above = shares[front];
    float& below = shares[front + 1];
    const float pair = above + below;
    // A slot already smaller than the minimum takes its present share as its floor, so starting a
    // drag does not make it jump up to the minimum.
    const float floor_above = std::min(min_column_share, above);
    const float floor_below = std::min(min_column_share, below);
    // With shares 0.5 and 0.3, a minimum of 0.1 and a delta of 0.4, the wanted 0.9 is held to 0.8
    // - 0.1 = 0.7 and the lower slot keeps 0.1. The inner max keeps the upper limit from falling
    // below the lower one through rounding, which std::clamp does not allow.
    const float wanted =
        std::clamp(above + delta, floor_above, std::max(floor_above, pair - floor_below));
    above = wanted;
    below = pair - wanted;
    return shares;
}

kui::AnyElement TelemetryPage::render_column(std::optional<kui::AnyElement> videos,
                                             std::optional<kui::AnyElement> leading,
                                             kui::Window& window, kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    PageColumn& state = *column_view;
    state.clock = &cx.app().clock();
    // Set before the stack is synced and the plots are laid out, because lay_out_column_plots uses
    // it to decide whether slot 0 belongs to the videos.
    videos_present = videos.has_value();
    // A handle being dragged holds the shares it shows, which the rows take step by step; they are
    // read back from the rows once it is released.
    const std::size_t slots = column_rows.size() + (videos_present ? 1 : 0);
    // A slot count that no longer matches, as when a row is added or removed during a drag, ends
    // the drag: its snapshot describes a different stack.
    if (!state.drag || column_stack.size() != slots) {
        state.drag.reset();
        sync_column_stack();
    }
    if (!videos_present) {
        // The edge button is drawn only under videos. Without them its state goes back to the
        // start, so that it does not come back half faded or with old bounds when the videos
        // return. The hold flag is cleared through its pointer because the dropdowns share it.
        state.reveal.revealed = false;
        state.reveal.last_change = {};
        state.reveal.control.reset();
        *state.reveal.hold = false;
    }
    const DropAcceptance accepted = accepted_drags(*this, window, cx.app());
    // Runs after the shares are settled, since it turns them into pixel heights, and before the
    // loop below asks each row for its content element.
    lay_out_column_plots(window, cx);

    auto stack = kui::div();
    // The zero minimum height lets the stack shrink below its content's height when the column is
    // short of room. Its probe records the height that handle drags and plot layouts are measured
    // against.
    stack.id(kui::ElementId("page-column-stack", cx.entity_id()))
        .relative_position()
        .flex()
        .flex_col()
        .w_full()
        .flex_grow()
        .min_h(kui::px(0))
        .child(bounds_probe(
            [column = column_view](RevealRect b, kui::Window&) { column->stack_bounds = b; }));
    std::size_t slot = 0;
    // An index past the shares gets a height of zero instead of reading outside the vector.
    auto share_of = [&](std::size_t k) { return k < column_stack.size() ? column_stack[k] : 0.0F; };
    if (videos) {
        auto video = kui::div();
        video.relative_position().size_full().child(std::move(*videos));
        // The gap separates the videos from the first row; with no rows they reach the bottom of
        // the stack.
        if (!column_rows.empty())
            video.pb(kui::rems(slot_gap_rems));
        // A drop anywhere on the videos lands at index 0, above the first row. The zone is added
        // after the videos so that it lies over them.
        video.child(over_slot(column_drop_zone("column-video-drop", page, 0, true,
                                               orsolt::ui::DropEdges::none, accepted, cx.app())));
        auto holder = kui::div();
        holder.w_full().h(kui::relative(share_of(slot))).flex_shrink_0().child(std::move(video));
        stack.child(std::move(holder));
        ++slot;
    }
    // `i` counts rows and `slot` counts shares; with videos present, row 0 uses slot 1.
    for (std::size_t i = 0; i < column_rows.size(); ++i, ++slot) {
        const PageRow& row = column_rows[i];
        const bool plot = row.kind == RowKind::Plot;
        // The upper half of a row inserts before it and the lower half after it: over row 2, a
        // drop lands at index 2 or 3. Only plot rows take widgets.
        auto before = column_drop_zone(kui::ElementId("column-row-drop-before", i), page, i, plot,
                                       orsolt::ui::DropEdges::top, accepted, cx.app());
        before.absolute().left(kui::px(0)).top(kui::px(0)).w_full().h(kui::relative(0.5F));
        auto after = column_drop_zone(kui::ElementId("column-row-drop-after", i), page, i + 1, plot,
                                      orsolt::ui::DropEdges::bottom, accepted, cx.app());
        after.absolute().left(kui::px(0)).bottom(kui::px(0)).w_full().h(kui::relative(0.5F));
        auto content = kui::div();
        content.relative_position().size_full().child(row.content_element());
        if (plot)
            content.child(view_bounds_probe(row.view_id()));
        for (auto& handle : widget_width_handles(row, true, i, page, window, cx.app()))
            content.child(std::move(handle));
        auto wrapper = kui::div();
        wrapper.id(kui::ElementId("column-row", i))
            .relative_position()
            .size_full()
            .py(kui::rems(slot_gap_rems))
            .child(std::move(content))
            .child(std::move(before))
            .child(std::move(after));
        auto holder = kui::div();
        holder.relative_position()
            .w_full()
            .h(kui::relative(share_of(slot)))
            .flex_shrink_0()
            .child(std::move(wrapper));
        // The first slot has no boundary above it. For the others, the handle is a child of the
        // lower slot but is named by the slot above, hence `slot - 1`. Added after the wrapper, it
        // lies over the drop zones.
        if (slot > 0)
            holder.child(stack_handle(slot - 1, page));
        stack.child(std::move(holder));
    }

    auto column = kui::div();
    column.id("page-column").relative_position().flex().flex_col().size_full();
    if (leading)
        column.child(std::move(*leading));
    column.child(std::move(stack));
    const std::size_t count = column_rows.size();
    // With rows present the foot has a place of its own under the stack, and a drop on it appends
    // at `count`. At the row limit it goes away and leaves its height to the stack.
    if (count > 0 && count < max_column_rows) {
        auto foot = column_drop_zone("column-foot", page, count, true, orsolt::ui::DropEdges::none,
                                     accepted, cx.app());
        foot.w_full()
            .h(kui::rems(foot_rems))
            .flex_shrink_0()
            .flex()
            .items_center()
            .justify_center()
            .child(add_row_dropdown("add-column-row", page, true, column_view->reveal.hold, window,
                                    cx.app()));
        column.child(std::move(foot));
    } else if (count == 0 && videos_present) {
        // This foot is laid over the videos and takes no height from the stack, so they do not
        // resize as it fades.
        column.child(render_edge_foot(window, cx));
    }
    // The window's pointer reaches the column through these listeners until the next frame.
    column.child(kui::canvas([column = std::weak_ptr<PageColumn>(column_view), page](
                                 kui::Bounds, kui::Window& w, kui::App&) {
                     listen_page_column_pointer(w, column);
                     listen_handle_drag(w, page, column);
                 })
                     .absolute()
                     .left(kui::px(0))
                     .top(kui::px(0))
                     .size_full());
    return kui::into_any(std::move(column));
}

// Follows the revealed flag and not the opacity, so it turns false as soon as the button starts to
// fade out.
bool TelemetryPage::column_foot_over_videos() const {
    const AddRowReveal& reveal = column_view->reveal;
    return !layout.video_collapsed && column_rows.empty() && reveal.revealed && !reveal.room_below;
}

kui::AnyElement TelemetryPage::render_edge_foot(kui::Window& window,
                                                kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    PageColumn& state = *column_view;
    const kui::Instant now = cx.app().clock().now();
    const auto disclosure = orsolt::ui::design::design_motion("disclosure_ms");
    const float opacity = edge_foot_opacity(state.reveal, now, disclosure,
                                            orsolt::ui::design::design_reduced_motion(cx.app()));
    // Asks for another frame while the fade is running; otherwise the button would stay at the
    // opacity of the last frame drawn until something else caused a redraw.
    if (state.reveal.last_change != kui::Instant{} && now - state.reveal.last_change < disclosure)
        window.request_animation_frame();

    auto layer = kui::div();
    layer.absolute()
        .left(kui::px(0))
        .top(kui::px(0))
        .size_full()
        .flex()
        .flex_col()
        .justify_end()
        .child(bounds_probe([column = column_view](RevealRect b, kui::Window& w) {
            // The new page bounds can change whether the button should show, so the reveal is
            // decided again here, and the window is redrawn only if the answer changed.
            column->reveal.page = b;
            // Window coordinates are logical pixels already.
            column->reveal.scale = 1.0F;
            if (column->recompute())
                w.refresh();
        }));
    // At zero opacity there is no button at all, so nothing invisible can be pressed, and its old
    // bounds are dropped. The layer is still returned because its probe must go on recording the
    // page bounds from which the next reveal is decided.
    if (opacity <= 0.0F) {
        state.reveal.control.reset();
        return kui::into_any(std::move(layer));
    }
    auto button =
        add_row_dropdown("add-column-row-edge", page, true, state.reveal.hold, window, cx.app());
    // The relative position makes the probe cover the button and not the whole layer.
    button.relative_position().child(bounds_probe(
        [column = column_view](RevealRect b, kui::Window&) { column->reveal.control = b; }));
    auto foot = kui::div();
    foot.id("column-foot")
        .w_full()
        .h(kui::rems(foot_rems))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .opacity(opacity)
        .child(std::move(button));
    layer.child(std::move(foot));
    return kui::into_any(std::move(layer));
}

void TelemetryPage::lay_out_column_plots(kui::Window& window, kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    const auto& bounds = column_view->stack_bounds;
    // The height comes from the last frame's probe and is zero before the first measurement.
    const float height = bounds ? bounds->height : 0.0F;
    const std::size_t first = videos_present ? 1 : 0;
    // Each plot gets the same gutter width, which lines up their value axes.
    const float gutter = column_axis_gutter();
    for (std::size_t i = 0; i < column_rows.size(); ++i) {
        const PageRow& row = column_rows[i];
        if (row.kind != RowKind::Plot || !row.plot.lay_out)
            continue;
        const std::size_t slot = first + i;
        const float share = slot < column_stack.size() ? column_stack[slot] : 0.0F;
        const kui::EntityId plot = row.view_id();
        // The slot keeps 4 pixels free above and below its plot.
        const float inner = share * height - 2.0F * slot_gap_rems * window.rem_size();
        // Half of a 600-pixel stack at a 14-pixel rem gives 300 - 2 * 4 = 292 pixels. A slot
        // smaller than its gaps gives 0, while a stack not yet measured gives no height at all, so
        // the two cases stay distinct. The width callback takes the plot's id by value, because
        // `row` refers into a list that may have changed by the time it runs.
        row.plot.lay_out(
            cx.app(),
            PlotRowLayout{
                .height_px = height > 0.0F ? std::optional(std::max(inner, 0.0F)) : std::nullopt,
                .values_width = gutter,
                .report_values_width =
                    [page, plot](float width, kui::App& app) {
                        update_page(page, app,
                                    [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                                        p.report_axis_gutter(plot, width, pcx);
                                    });
                    },
                .actions = plot_row_actions(page, row, selected_item == plot)});
    }
}

}  // namespace kelvanor::desk
