/*
 * Shows the events that match a saved filter as a grouped list, collecting them off the
 * foreground. Each render first calls start_event_rows_refresh, which compares keys of the present
 * sources, scope and filter with those of the last collection and starts a background job if they
 * differ. apply_rows then stores the new rows with their keys and notifies, which leads to another
 * render; equal keys end that cycle. Until a job lands, the earlier rows stay on screen. Grouping
 * is worked out anew in each render from the rows, the laps and the collapsed groups.
 */
#include "kelvanor-desk/events/events_widget.hpp"

#include <utility>
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/events/event_list_rows.hpp"
#include "kelvanor-desk/events/event_row_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace widgets = application::records::widgets;

constexpr float empty_height_px = 44;
constexpr float empty_padding_px = 12;
constexpr float event_row_height_px = 48;

// The laps of each loaded outing as spans of its own time, named by their kind and coloured
// as the selection shows them.
OutingLapMap outing_lap_map(const kui::App& app) {
    // Without a selection global this stays empty, and the laps are mapped all the same.
    std::vector<CatalogSelectedLap> selected;
    if (const auto* selection = app.try_global<SelectedLapsEntity>())
        for (const SelectedLapEntry& entry : selection->entity.read(app).entries)
            selected.push_back({.key = entry.lap.id(), .color_index = entry.color_index});
    OutingLapMap map;
    for (const auto& outing : page_loaded_outings(app)) {
        const LoadedOuting& loaded = outing.read(app);
        std::vector<OutingCatalogLap> laps;
        for (const auto& lap : loaded.laps) {
            const auto& snapshot = lap.read(app).lap;
            if (!snapshot || !*snapshot)
                continue;
            const auto first = (*snapshot)->locate(0);
            // The position at the full length marks the lap's end. A lap whose start or end cannot
            // be located is left out below.
            const auto last = (*snapshot)->locate((*snapshot)->length());
            // A lap of this outing reads its recording, maybe through a handle of its own.
            if (!first || !last || !loaded.telemetry || *first->file != *loaded.telemetry)
                continue;
            laps.push_back({.key = lap.id(),
                            .type = (*snapshot)->kind,
                            .start_time = first->file->time_at_index(first->index),
                            .end_time = first->file->time_at_index(last->index)});
        }
        map.emplace(outing.id(), outing_lap_spans(loaded.name, laps, selected));
    }
    return map;
}

// Keeps one entry for each row, in the same order: the grouping refers to events by index, and
// render uses that index to look up the row itself. Leaving a row out here would show the wrong
// events.
std::vector<ListedEvent> listed_events(const EventRows& rows) {
    std::vector<ListedEvent> listed;
    listed.reserve(rows.size());
    for (const EventRow& row : rows)
        listed.push_back({.outing = row.outing, .time = row.event->timestamp});
    return listed;
}

// No rows: a single line that none matches.
kui::AnyElement empty_body() {
    auto body = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    body.flex()
        .flex_col()
        .justify_center()
        .w_full()
        .h(kui::px(empty_height_px))
        .px(kui::px(empty_padding_px))
        .text_color(design::design_color("muted"))
        .child(kui::text(no_matching_events_text));
    return kui::into_any(std::move(body));
}

}  // namespace

std::string events_title(std::size_t count) {
    return count == 1 ? std::string("1 event") : std::to_string(count) + " events";
}

kui::Entity<EventsWidget> EventsWidget::create(kui::App& app, const PersistedEventsWidget& saved) {
    return app.new_entity<EventsWidget>([&](kui::Context<EventsWidget>& cx) {
        EventsWidget widget;
        widget.saved_ = saved;
        // Hands over the rows and leaves an empty list in the widget, so that a long list is not
        // freed on the foreground.
        release_caches_in_background(
            cx, [](EventsWidget& w) { return std::exchange(w.rows_, EventRows()); });
        return widget;
    });
}

void EventsWidget::set_page_events(const kui::Entity<PageEvents>& events,
                                   kui::Context<EventsWidget>& cx) {
    // The same page again keeps its running observation and causes no extra render.
    if (page_events_ && page_events_->id() == events.id())
        return;
    page_events_ = events.downgrade();
    // Assigning the new observation drops the one on the former page. The page itself is held
    // weakly, so the widget does not keep it alive.
    page_events_changed_ =
        cx.observe(events, [](EventsWidget&, const kui::Entity<PageEvents>&,
                              kui::Context<EventsWidget>& wcx) { wcx.notify(); });
    cx.notify();
}

std::vector<EventSource> EventsWidget::sources(const kui::App& app) const {
    if (page_events_)
        if (const auto state = page_events_->upgrade())
            return state->read(app).sources(app);
    // With no page events, or once they are gone, the recorded events of the loaded outings are
    // still listed.
    return list_event_sources(loaded_outing_events(app), {});
}

void EventsWidget::start_event_rows_refresh(kui::Context<EventsWidget>& cx) {
    kui::App& app = cx.app();
    std::vector<EventSource> listed = sources(app);
    std::vector<ScopeInterval> intervals = compute_scope_intervals(saved_.filter.scope, app);
    // Keys and counts are taken while `listed` and `intervals` are still whole; both are moved
    // into the request further down.
    EventRowsKeys keys = event_rows_keys(listed, intervals, saved_.filter);
    // Only one collection runs at a time. A change that comes in meanwhile is not lost: apply_rows
    // clears the flag and notifies, and the next render finds that the keys differ.
    if (keys.request == request_key_ || refresh_pending_)
        return;
    refresh_pending_ = true;
    SourceCounts counts = event_source_counts(listed);
    // The job gets its own request and does not reach into the widget, which may change while the
    // job runs. The old rows, counts and query key go along so that the collection can build on
    // the previous result where incremental_collection allows it.
    EventRowsRequest request{
        .old_rows = rows_,
        .sources = std::move(listed),
        .intervals = std::move(intervals),
        .rules = saved_.filter.event,
        .source_choice = saved_.filter.source,
        .old_counts = source_counts_,
        .incremental = incremental_collection(keys.query, query_key_, counts, source_counts_)};
    auto work = [request = std::move(request)] { return collect_event_rows(request); };
    collection_ = app.foreground().spawn([weak = cx.weak_entity(), work = std::move(work), keys,
                                          counts, &app]() mutable -> kui::Task<void> {
        // The coroutine takes everything as parameters, which are kept in its own frame. Captures
        // would live in the lambda object and could be gone by the time co_await resumes.
        return [](kui::WeakEntity<EventsWidget> weak, decltype(work) job, EventRowsKeys keys,
                  SourceCounts counts, kui::App& app) -> kui::Task<void> {
            auto collecting = app.background().spawn(std::move(job));
            EventRows rows = co_await collecting;
            (void)app.update(weak, [&](EventsWidget& widget, kui::Context<EventsWidget>& wcx) {
                widget.apply_rows(std::move(rows), std::move(keys), std::move(counts), wcx);
            });
        }(std::move(weak), std::move(work), std::move(keys), std::move(counts), app);
    });
}

void EventsWidget::apply_rows(EventRows rows, EventRowsKeys keys, SourceCounts counts,
                              kui::Context<EventsWidget>& cx) {
    // The old list may be long: it is dropped on the background executor.
    cx.app().background().run(
        [old = std::exchange(rows_, std::move(rows))]() mutable { (void)old; });
    // Both keys and the counts describe the rows just stored and have to change together with
    // them; the next refresh decides from them whether to collect at all and whether it can do so
    // incrementally.
    request_key_ = std::move(keys.request);
    query_key_ = std::move(keys.query);
    source_counts_ = std::move(counts);
    refresh_pending_ = false;
    cx.notify();
}

kui::AnyElement EventsWidget::render(kui::Window& window, kui::Context<EventsWidget>& cx) {
    // Runs before anything is drawn but does not wait: this frame still shows the rows at hand.
    start_event_rows_refresh(cx);
    auto frame = kui::div();
    frame.id("events-widget").flex().flex_col().size_full().min_h(kui::px(0));
    frame.child(render_event_table_header(window, cx.app()));
    if (rows_.empty()) {
        frame.child(empty_body());
        return kui::into_any(std::move(frame));
    }
    const bool lap_relative = saved_.filter.scope == widgets::EventScope::SelectedLaps ||
                              saved_.filter.scope == widgets::EventScope::VisibleRange;
    auto grouping = std::make_shared<const EventGrouping>(
        group_event_rows(listed_events(rows_), outing_lap_map(cx.app()), collapsed_));
    // The list's callback may run after render has returned, so it holds its own rows and a shared
    // grouping. Both come from the same moment, which keeps the grouping's event indices valid for
    // these rows.
    const EventRows rows = rows_;
    const auto weak = cx.weak_entity();
    GroupToggle toggle = [weak](const EventGroupKey& key, kui::Window& w, kui::App& app) {
        (void)app.update(weak, [&](EventsWidget& widget, kui::Context<EventsWidget>& wcx) {
            // Only the set of collapsed groups changes here; the grouping follows in the render
            // that the notification brings.
            toggle_event_group(widget.collapsed_, key);
            wcx.notify();
        });
        w.refresh();
    };
    auto list = kui::uniform_list(
        "event-rows", grouping->row_count,
        [grouping, rows, lap_relative, toggle](std::size_t start, std::size_t end, kui::Window& w,
                                               kui::App& app) {
            std::vector<kui::AnyElement> items;
            for (std::size_t index = start; index < end; ++index) {
                // `index` is the place in the list and `event` the place in the rows. They drift
                // apart where groups take list rows of their own or hide their events.
                EventRowBuilder build = [&](std::size_t event, std::optional<double> lap_start) {
                    return render_event_row(rows[event], index, false, lap_start,
                                            event_in_telemetry, go_to_event, w, app);
                };
                // A uniform list measures its first item: every item takes an event row's height.
                auto item = kui::div();
                item.flex().flex_col().justify_center().w_full().h(kui::px(event_row_height_px));
                item.child(render_event_list_row(*grouping, index, lap_relative, build, toggle));
                items.push_back(kui::into_any(std::move(item)));
            }
            return items;
        });
    list.w_full().flex_grow().min_h(kui::px(0));
    frame.child(std::move(list));
    return kui::into_any(std::move(frame));
}

}  // namespace kelvanor::desk
