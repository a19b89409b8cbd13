#pragma once
// The events widget of a telemetry page: the events of the loaded outings that pass its filter
// rules, scope and source, as a table grouped by outing and lap. Every drawing first checks
// whether its inputs (the page's event sources, the scope's time spans and the filter) changed;
// if so, and no collection runs, the rows are collected again on the background executor, from
// scratch or by adding only the events appended to unchanged sources. Drawing never waits: it
// shows the rows current at that moment, with "No matching events" when there are none. A click
// on a row whose time lies in telemetry moves the cursor there.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/events/event_list_grouping.hpp"
#include "kelvanor-desk/events/event_rows_collection.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/task.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

using application::records::widgets::PersistedEventsWidget;

inline constexpr const char* no_matching_events_text = "No matching events";

// "1 event", "{n} events".
std::string events_title(std::size_t count);

class EventsWidget {
  public:
    static kui::Entity<EventsWidget> create(kui::App& app, const PersistedEventsWidget& saved);

    // The saved form the page holds; a new filter shows at the next drawing.
    void set_saved(const PersistedEventsWidget& saved) { saved_ = saved; }
    // The events state of the page the widget is on (without one only recorded events show);
    // the widget redraws whenever the state changes.
    void set_page_events(const kui::Entity<PageEvents>& events, kui::Context<EventsWidget>& cx);

    const std::optional<kui::WeakEntity<PageEvents>>& page_events() const { return page_events_; }
    const EventRows& rows() const { return rows_; }
    bool refresh_pending() const { return refresh_pending_; }
    std::string title() const { return events_title(rows_.size()); }

    // Starts a collection when the inputs changed and none runs.
    void start_event_rows_refresh(kui::Context<EventsWidget>& cx);
    kui::AnyElement render(kui::Window& window, kui::Context<EventsWidget>& cx);

  private:
    std::vector<EventSource> sources(const kui::App& app) const;
    void apply_rows(EventRows rows, EventRowsKeys keys, SourceCounts counts,
                    kui::Context<EventsWidget>& cx);

    PersistedEventsWidget saved_{};
    std::optional<kui::WeakEntity<PageEvents>> page_events_{};
    kui::Subscription page_events_changed_{};
    EventRows rows_{};
    std::string request_key_{};
    std::string query_key_{};
    SourceCounts source_counts_{};
    bool refresh_pending_ = false;
    std::optional<kui::Task<void>> collection_{};
    std::set<EventGroupKey> collapsed_{};
};

}  // namespace kelvanor::desk
