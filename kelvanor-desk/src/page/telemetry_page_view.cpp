// Drawing a telemetry page every frame: the sector strip and event lane above the main area,
// which shows either the selected item alone or the rows with their drop targets and the
// "Add Row" control.

#include <cmath>
#include <memory>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/components/fractional_stack/fractional_stack.hpp"
#include "kelvanor-desk/events/detector_refresh.hpp"
#include "kelvanor-desk/events/events_widget.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/row_controls.hpp"
#include "kelvanor-desk/page/sector_bar.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/page/widget_width_handles.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/drop_indicator.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;
using PageHandle = kui::WeakEntity<TelemetryPage>;

constexpr float trailing_target_rems = 2.2857143F;  // 32 logical pixels
// The least share a dragged boundary leaves a row of the page.
constexpr float smallest_row_share = 0.05F;

// A drop target taking rows, and widgets when `takes_widgets`; both land at main index `index`.
kui::Div drop_target(kui::ElementId id, const PageHandle& page, std::size_t index,
                     bool takes_widgets, orsolt::ui::DropEdges edges, const kui::App& app) {
    auto target = orsolt::ui::drop_indicator<DraggedRow>(kui::div(), edges, app);
    target.id(std::move(id))
        .on_drop<DraggedRow>([page, index](const DraggedRow& row, kui::Window&, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                p.move_dragged_row(row, index, cx);
            });
        });
    if (takes_widgets) {
        target = orsolt::ui::drop_indicator<DraggedWidget>(std::move(target), edges, app);
        target.on_drop<DraggedWidget>(
            [page, index](const DraggedWidget& widget, kui::Window&, kui::App& app) {
                update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                    p.move_widget_to_new_row(widget, index, cx);
                });
            });
    }
    return target;
}

// An expanded plot is still its row as far as a capture is concerned (a widget marks itself).
kui::AnyElement expanded_plot_mark(const std::vector<PageRow>& rows, kui::EntityId selected,
                                   kui::AnyElement expanded) {
    for (const PageRow& row : rows)
        if (row.kind == RowKind::Plot && row.view_id() == selected)
            return mark_capture_target(row.id, std::move(expanded));
    return expanded;
}

kui::AnyElement row_wrapper(const PageRow& row, std::size_t i, const PageHandle& page,
                            kui::Window& window, kui::App& app) {
    const bool plot = row.kind == RowKind::Plot;
    auto before = drop_target(kui::ElementId("row-drop-before", i), page, i, plot,
                              orsolt::ui::DropEdges::top, app);
    before.absolute().left(kui::px(0)).top(kui::px(0)).w_full().h(kui::relative(0.5F));
    auto after = drop_target(kui::ElementId("row-drop-after", i), page, i + 1, plot,
                             orsolt::ui::DropEdges::bottom, app);
    after.absolute().left(kui::px(0)).bottom(kui::px(0)).w_full().h(kui::relative(0.5F));
    auto wrapper = kui::div();
    wrapper.id(kui::ElementId("row-wrapper", i))
        .relative_position()
        .size_full()
        .child(row.content_element())
        .child(std::move(before))
        .child(std::move(after));
    for (auto& handle : widget_width_handles(row, false, i, page, window, app))
        wrapper.child(std::move(handle));
    // A plot is found under the pointer by where it was drawn; the widgets of a widget row record
    // their own cells besides the row.
    wrapper.child(view_bounds_probe(row.view_id()));
    return mark_capture_target(row.id, kui::into_any(std::move(wrapper)));
}

// Records where the page and its rows were laid out, for the reveal rule. The rows end where
// the trailing drop target starts; the page's probe is laid out before it.
kui::AnyElement bounds_probe(std::shared_ptr<AddRowReveal> reveal, bool trailing) {
    auto probe = kui::canvas(
        [reveal, trailing](kui::Bounds b, kui::Window& window, kui::App&) {
            if (trailing) {
                reveal->rows = RevealRect{b.origin.x, reveal->page.y, b.size.width,
                                          b.origin.y - reveal->page.y};
            } else {
                // The rows take their pixel heights from this height: a new one lays them out
                // again.
                if (reveal->page.height != b.size.height)
                    window.refresh();
                reveal->page = RevealRect{b.origin.x, b.origin.y, b.size.width, b.size.height};
                // Window coordinates here are logical pixels already.
                reveal->scale = 1.0F;
            }
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

// The page's "Add Row" button; it records where it lies for the reveal rule.
kui::Div add_row_control(const PageHandle& page, const std::shared_ptr<AddRowReveal>& reveal,
                         kui::Window& window, kui::App& app) {
    auto control = add_row_dropdown("add-telemetry-row", page, false, reveal->hold, window, app);
    control.child(
        kui::canvas(
            [reveal](kui::Bounds b, kui::Window&, kui::App&) {
                reveal->control = RevealRect{b.origin.x, b.origin.y, b.size.width, b.size.height};
            },
            [](kui::Bounds, kui::Window&, kui::App&) {})
            .absolute()
            .left(kui::px(0))
            .top(kui::px(0))
            .size_full());
    return control;
}

// The boundaries between the page's rows: dragging one trades height between the rows beside
// it (a row keeps at least a twentieth of the page), or grows the last row into the free space;
// each step is kept as the rows' heights.
FractionalStackElement rows_stack_handles(const FractionalStack& rows_stack,
                                          const PageHandle& page) {
    return FractionalStackElement{
        .name = "rows-stack-handles",
        .fractions = rows_stack.fractions,
        .fill = rows_stack.normalize,
        .resize = [page](std::size_t handle, float delta, kui::App& app) {
            float applied = 0.0F;
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                StackFractions stack{
                    .fractions = p.rows_stack.fractions,
                    .may_overflow = std::vector<std::uint8_t>(p.rows_stack.fractions.size(), 0),
                    .min_fraction = smallest_row_share,
                    .fill = p.rows_stack.normalize};
                applied = resize_stack_handle(stack, handle, delta);
                if (std::fabs(applied) > fractional_stack_threshold)
                    p.set_row_fractions(stack.fractions, pcx);
            });
            return applied;
        }};
}

}  // namespace

void TelemetryPage::lay_out_expanded_plot(kui::Context<TelemetryPage>& cx) {
    // The expanded plot, of the main rows or the side column, takes the main area. The hover
    // layer draws nothing over it: it draws its own controls.
    for (const auto* list : {&rows, &column_rows}) {
        for (const PageRow& row : *list) {
            if (row.kind != RowKind::Plot || row.view_id() != selected_item || !row.plot.lay_out)
                continue;
            const float height = reveal->page.height;
            row.plot.lay_out(
                cx.app(),
                PlotRowLayout{.height_px = height > 0.0F ? std::optional(height) : std::nullopt,
                              .values_width = row_axis_gutter(),
                              .report_values_width = {},
                              .actions = plot_row_actions(cx.weak_entity(), row, true)});
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                cx.app().update(*plot, [](TelemetryPlot& view, kui::Context<TelemetryPlot>&) {
                    view.set_overlay_hosted(false, true);
                });
        }
    }
}

void TelemetryPage::lay_out_plot_rows(kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    const float main_height = reveal->page.height;
    const float gutter = row_axis_gutter();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PageRow& row = rows[i];
        if (row.kind != RowKind::Plot || !row.plot.lay_out)
            continue;
        const float share = i < rows_stack.fractions.size() ? rows_stack.fractions[i] : 0.0F;
        const kui::EntityId plot = row.view_id();
        row.plot.lay_out(
            cx.app(),
            PlotRowLayout{
                .height_px = main_height > 0.0F ? std::optional(share * main_height) : std::nullopt,
                .values_width = gutter,
                .report_values_width =
                    [page, plot](float width, kui::App& app) {
                        update_page(page, app,
                                    [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                                        p.report_axis_gutter(plot, width, pcx);
                                    });
                    },
                .actions = plot_row_actions(page, row, false)});
    }
}

void TelemetryPage::report_axis_gutter(kui::EntityId plot, float width,
                                       kui::Context<TelemetryPage>& cx) {
    const auto known = axis_gutters.find(plot);
    if (known != axis_gutters.end() && known->second == width)
        return;
    axis_gutters[plot] = width;
    cx.notify();
}

namespace {

// The workspace history's records of this page follow the library as the page does: the
// program's refresh is no step of the user's, and no Undo or Redo brings back a script copy the
// library has replaced or a name it no longer holds.
void follow_script_library_in_history(const application::Uuid& page, kui::App& app) {
    const std::string id = page.to_string();  // as the page's record writes it
    History::rewrite_pages(app, [&](const application::Json& record) {
        const auto found = record.find("id");
        const bool of_page = found != record.end() && found->is_string() &&
                             found->get_ref<const std::string&>() == id;
        return of_page ? refresh_detector_scripts_in_record(record, app) : std::nullopt;
    });
}

// A change of the script library gives the page's detectors the library's current scripts; the
// results stay until the one refresh the page gate runs for it.
void follow_script_library(TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
    auto refreshed = refresh_detector_scripts(page.events, cx.app());
    if (!refreshed)
        return;
    page.events = std::move(*refreshed);
    follow_script_library_in_history(page.id, cx.app());
    if (page.events_state)
        cx.app().update(*page.events_state, [&](PageEvents& events, kui::Context<PageEvents>& ecx) {
            events.set_configuration(std::make_shared<const saved::PageEventConfig>(page.events),
                                     false, ecx);
        });
    // The workspace records the page's new scripts; a refresh already queued serves them too.
    mark_page_gate(cx.app());
    cx.emit(PageChanged{});
    cx.notify();
}

// What the page's detectors read: the page's own values over the global script settings; the
// page's own alone where no store holds the global ones.
ScriptSettingsSnapshot page_script_settings(const TelemetryPage& page,
                                            kui::Context<TelemetryPage>& cx) {
    if (cx.app().try_global<ScriptSettingsEntity>() == nullptr)
        return page.settings;
    return effective_script_settings(cx.app(), cx.entity_id());
}

// The page's events state, brought up to date with the page's configuration, its preparation
// started when due, and handed to the page's events widgets.
void prepare_page_events(TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
    kui::App& app = cx.app();
    if (!page.events_state) {
        page.events_state = create_page_events(app);
        page.events_state_changed =
            cx.observe(*page.events_state, [](TelemetryPage&, const kui::Entity<PageEvents>&,
                                              kui::Context<TelemetryPage>& pcx) { pcx.notify(); });
    }
    if (const auto* registry = app.try_global<MathChannelRegistryEntity>();
        registry != nullptr && !page.script_library_changed)
        page.script_library_changed =
            cx.observe(registry->entity,
                       [](TelemetryPage& self, const kui::Entity<MathChannelRegistry>&,
                          kui::Context<TelemetryPage>& pcx) { follow_script_library(self, pcx); });
    // The detectors read the global values with the page's own over them; a page drawn without
    // the store has only its own.
    const auto* store = app.try_global<ScriptSettingsEntity>();
    if (store != nullptr && !page.script_settings_changed)
        page.script_settings_changed =
            cx.observe(store->entity, [](TelemetryPage&, const kui::Entity<ScriptSettingsStore>&,
                                         kui::Context<TelemetryPage>& pcx) { pcx.notify(); });
    sync_page_event_config(*page.events_state, page.events, page_script_settings(page, cx), app);
    start_preparation_if_due(*page.events_state, app);
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (row.kind != RowKind::Widgets || !row.widgets)
                continue;
            for (const auto& widget : row.widgets->read(app).widgets) {
                const auto& content = widget.read(app).content;
                if (auto events = content ? content->downcast<EventsWidget>() : std::nullopt)
                    app.update(*events, [&](EventsWidget& view, kui::Context<EventsWidget>& cx) {
                        view.set_page_events(*page.events_state, cx);
                    });
            }
        }
    }
}

}  // namespace

kui::AnyElement TelemetryPage::render(kui::Window& window, kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    auto frame = kui::div();
    frame.id("telemetry-page")
        .key_context("telemetry-page")
        .track_focus(focus_handle)
        .flex()
        .flex_col()
        .size_full()
        .on_action<AddPlot>([page](const AddPlot&, kui::Window& w, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                p.add_plot_row(w, pcx);
            });
        })
        .on_mouse_move([page](const kui::MouseMoveEvent& e, kui::Window&, kui::App& app) {
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                p.reveal->pointer = std::pair{e.position.x, e.position.y};
                if (update_add_row_reveal(*p.reveal))
                    pcx.notify();
            });
        })
        // Moves outside the page reach none of its handlers, so a pointer that left it (for
        // another view, or out of the window) would keep "Add Row" over the last row.
        .on_hover([page](bool over, kui::Window&, kui::App& app) {
            if (over)
                return;
            update_page(page, app, [&](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                p.reveal->pointer.reset();
                if (update_add_row_reveal(*p.reveal))
                    pcx.notify();
            });
        });
    if (show_sectors)
        frame.child(render_sector_bar(row_axis_gutter(), window, cx.app()));
    hand_out_widget_drags(page, rows, cx.app());
    hand_out_widget_drags(page, column_rows, cx.app());
    prepare_page_events(*this, cx);
    if (events.show_markers) {
        if (!event_lane)
            event_lane = EventLane::create(cx.app(), *events_state);
        const float gutter = row_axis_gutter();
        cx.app().update(*event_lane, [&](EventLane& lane, kui::Context<EventLane>&) {
            lane.set_gutter(gutter);
        });
        frame.child(*event_lane);
    }
    frame.child(render_main_area(window, cx));
    return mark_capture_target(id, kui::into_any(std::move(frame)));
}

kui::AnyElement TelemetryPage::render_main_area(kui::Window& window,
                                                kui::Context<TelemetryPage>& cx) {
    const PageHandle page = cx.weak_entity();
    auto main = kui::div();
    main.id("telemetry-page-main").relative_position().flex_grow().w_full().min_h(kui::px(0));
    main.child(bounds_probe(reveal, false));
    if (auto item = selected_item_view(cx.app())) {
        lay_out_expanded_plot(cx);
        auto expanded = kui::div();
        expanded.id("expanded-telemetry-item").size_full().child(*item);
        main.child(expanded_plot_mark(rows, *selected_item, kui::into_any(std::move(expanded))));
        return kui::into_any(std::move(main));
    }

    lay_out_plot_rows(cx);
    auto stack = kui::div();
    stack.id("rows-stack").flex().flex_col().size_full();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float share = i < rows_stack.fractions.size() ? rows_stack.fractions[i] : 0.0F;
        auto slot = kui::div();
        slot.w_full()
            .h(kui::relative(share))
            .flex_shrink_0()
            .child(row_wrapper(rows[i], i, page, window, cx.app()));
        stack.child(std::move(slot));
    }
    auto trailing = drop_target("row-drop-target", page, rows.size(), true,
                                orsolt::ui::DropEdges::none, cx.app());
    trailing.w_full().flex_grow().relative_position().child(bounds_probe(reveal, true));
    stack.child(std::move(trailing));
    stack.relative_position();
    for (auto& handle : fractional_stack_handles(rows_stack_handles(rows_stack, page), window))
        stack.child(std::move(handle));
    stack.child(view_bounds_probe(cx.entity_id()));  // the rows stack, under the page's id
    main.child(std::move(stack));

    auto layer = kui::div();
    layer.absolute().left(kui::px(0)).top(kui::px(0)).size_full().flex().flex_col();
    if (rows.empty()) {
        layer.items_center().justify_center().child(
            add_row_control(page, reveal, window, cx.app()));
    } else {
        const float sum = rows_stack.sum();
        auto spacer = kui::div();
        spacer.flex_basis(kui::relative(sum)).flex_shrink(sum <= 1.0F ? 1.0F : 0.0F);
        auto strip = drop_target("trailing-row-drop-target", page, rows.size(), true,
                                 orsolt::ui::DropEdges::none, cx.app());
        strip.w_full()
            .h(kui::rems(trailing_target_rems))
            .flex_shrink_0()
            .flex()
            .items_center()
            .justify_center();
        if (reveal->revealed || (reveal->hold && *reveal->hold))
            strip.child(add_row_control(page, reveal, window, cx.app()));
        layer.child(std::move(spacer)).child(std::move(strip)).child(kui::div().flex_grow());
    }
    main.child(std::move(layer));
    return kui::into_any(std::move(main));
}

}  // namespace kelvanor::desk
