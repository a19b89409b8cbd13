#pragma once
// The date range filter of a filter row: a trigger that shows the applied first and last day,
// and while open a popover over the window with a two-month calendar in range mode, where the
// person picks the days. "Done" applies them; "Cancel", Escape and a release of the button outside
// the popover drop the picks. The applied range is the cloud state's: the view is handed it at
// every render and hands a new one to `apply` on "Done". A new range reloads nothing by itself.

#include "telemetry-lib/cloud/offline_filter.hpp"

#include "orsolt-ui/time/calendar_state.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/geometry.hpp"

#include <functional>
#include <optional>
#include <string>

namespace kelvanor::desk {

// A day as "05 Mar 2025"; "Any date" for none.
std::string date_range_day_text(const std::optional<telemetry::CalendarDate>& day);
// What the calendar holds: "{first} – {last}", "From {first}", "Until {last}" or "Any date"; a
// single day as that day.
std::string calendar_range_text(const orsolt::ui::CalendarDate& date);

class DateRangeFilterView {
  public:
    using Cx = kui::Context<DateRangeFilterView>;
    using Apply = std::function<void(telemetry::DateRangeFilter, kui::App&)>;

    static kui::Entity<DateRangeFilterView> create(Apply apply, kui::Window& window, kui::App& app);

    kui::Entity<orsolt::ui::CalendarState> calendar;
    kui::FocusHandle focus_handle;
    telemetry::DateRangeFilter applied;  // as the cloud state held it when last drawn
    bool open = false;
    Apply apply_range;
    // Where the trigger and the popover were last laid out: the popover opens under the
    // trigger's left edge and is kept inside the window by its size.
    kui::Bounds trigger_bounds{};
    kui::Size popover_size{};

    kui::AnyElement render(kui::Window& window, Cx& cx);

    // The trigger's click: the calendar shows the applied range again, the popover opens.
    void open_popover(kui::Window& window, Cx& cx);
    // "Start date" and "End date": a lone day of the picked range moves to that end.
    void use_date_as_start(Cx& cx);
    void use_date_as_end(Cx& cx);
    // "Clear": nothing picked; the applied range stays until "Done".
    void clear_selection(Cx& cx);
    void cancel(kui::Window& window, Cx& cx);
    // "Done": a picked range (either day may be absent) becomes the applied one.
    void apply(kui::Window& window, Cx& cx);
    // The kit's cancel action or Escape: true when it closed the popover (the event stops).
    bool dismiss(kui::Window& window, Cx& cx);
    void on_release_outside(Cx& cx);

  private:
    void restore(Cx& cx);
    void close(kui::Window& window, Cx& cx);
    void set_calendar(orsolt::ui::CalendarDate date, Cx& cx);
};

}  // namespace kelvanor::desk
