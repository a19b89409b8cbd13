/*
 * Shows a date range as a trigger with two bounds and, when opened, a popover with a calendar in
 * which the range is picked. Two copies of the range exist: the calendar state holds the one being
 * edited, and `applied` holds the one in force, which the trigger shows. Opening copies `applied`
 * into the calendar, Done copies the calendar into `applied` and passes it to the callback, and
 * the other ways of closing put `applied` back. Rendering also records the laid-out bounds of
 * trigger and popover in the view, and uses them to place the popover inside the window.
 */
#include "kelvanor-desk/orsolt_cloud/date_range_filter_view.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/time/calendar.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = kit::design;

constexpr float trigger_min_width_px = 310;
// Wide enough for a day, at any text size.
constexpr float cell_min_width_rems = 94.F / 14;
constexpr float window_margin_px = 8;
constexpr float popover_gap_px = 6;
constexpr int popover_priority = 2;

// An unset day and one that is no real date, such as 31 February, both come out as unset, so a
// bound read from the calendar is either a date that exists or open.
std::optional<telemetry::CalendarDate> as_filter_day(const std::optional<kit::CalendarDay>& day) {
    if (!day || !day->ok()) {
        return std::nullopt;
    }
    return telemetry::CalendarDate{.year = static_cast<int>(day->year()),
                                   .month = static_cast<std::uint8_t>(unsigned(day->month())),
                                   .day = static_cast<std::uint8_t>(unsigned(day->day()))};
}

std::optional<kit::CalendarDay> as_calendar_day(const std::optional<telemetry::CalendarDate>& day) {
    if (!day) {
        return std::nullopt;
    }
    return kit::CalendarDay{std::chrono::year(day->year), std::chrono::month(day->month),
                            std::chrono::day(day->day)};
}

std::string day_text(const kit::CalendarDay& day) {
    return date_range_day_text(as_filter_day(day));
}

kui::Div caption(const char* text) {
    return design::apply_type_spec(
        kui::div().text_color(design::design_color("support")).child(kui::text(text)),
        design::TypeRole::Caption);
}

// One bound of the trigger: its label over its day, "Any date" in the support colour when unset.
kui::Div labelled_value(const char* title, const std::optional<telemetry::CalendarDate>& day) {
    auto value = design::apply_type_spec(kui::div().child(kui::text(date_range_day_text(day))),
                                         design::TypeRole::Number);
    if (!day) {
        value.text_color(design::design_color("support"));
    }
    return kui::div()
        .flex()
        .flex_col()
        .min_w(kui::Length(kui::rems(cell_min_width_rems)))
        .child(caption(title))
        .child(std::move(value));
}

kit::Icon icon(kui::SharedString path, const char* color) {
    return kit::Icon(kui::SharedString(path)).with_color(design::design_color(color));
}

// Tells `record` where its parent was laid out, without a redraw of its own.
kui::AnyElement recorder(kui::CanvasStep record) {
    // The canvas draws nothing; it is there for its first step, which is handed the bounds. Lying
    // at the parent's origin with the parent's full size, and out of the flow, it reports the
    // parent's bounds without shifting the parent's other children.
    return kui::into_any(kui::canvas(std::move(record), [](kui::Bounds, kui::Window&, kui::App&) {})
                             .absolute()
                             .top(kui::px(0))
                             .left(kui::px(0))
                             .size_full());
}

// Turns a function of the view, window and context into a click handler. The handler holds the
// view weakly, so a button does not keep the filter alive.
template <class Handler>
kui::ClickHandler on_view(kui::WeakEntity<DateRangeFilterView> view, Handler handler) {
    return [view, handler](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        (void)app.update(view, [&](DateRangeFilterView& v, DateRangeFilterView::Cx& cx) {
            handler(v, window, cx);
        });  // a filter that is gone has nothing to change
    };
}

}  // namespace

std::string date_range_day_text(const std::optional<telemetry::CalendarDate>& day) {
    static constexpr std::array<const char*, 12> months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month check also guards the array access below: month 1 reads index 0 and month 12 index
    // 11. Day 5 of month 3 in 2024 gives "05 Mar 2024".
    if (!day || day->month < 1 || day->month > 12) {
        return "Any date";
    }
    return fmt::format("{:02} {} {:04}", day->day, months[day->month - 1], day->year);
}

// A range with one bound is a valid, open-ended choice and gets its own wording: only a start
// reads "From 05 Mar 2024", only an end "Until 05 Mar 2024". A calendar that is not in range mode
// shows its single day.
std::string calendar_range_text(const kit::CalendarDate& date) {
    if (!date.is_range()) {
        return date.start ? day_text(*date.start) : "Any date";
    }
    if (date.start && date.end) {
        return day_text(*date.start) + " \u2013 " + day_text(*date.end);
    }
    if (date.start) {
        return "From " + day_text(*date.start);
    }
    if (date.end) {
        return "Until " + day_text(*date.end);
    }
    return "Any date";
}

kui::Entity<DateRangeFilterView> DateRangeFilterView::create(Apply apply, kui::Window&,
                                                             kui::App& app) {
    auto calendar = app.new_entity<kit::CalendarState>([](kui::Context<kit::CalendarState>& cx) {
        kit::CalendarState state = kit::CalendarState::make(cx);
        // Puts the calendar in range mode from the start. The steps that read the calendar back
        // check is_range and leave a single date alone, so with another mode Done would apply
        // nothing.
        state.date = kit::CalendarDate::range();
        return state;
    });
    return app.new_entity_with(DateRangeFilterView{.calendar = std::move(calendar),
                                                   .focus_handle = kui::FocusHandle(),
                                                   .applied = {},
                                                   .open = false,
                                                   .apply_range = std::move(apply)});
}

// Writes to the calendar from this view go through here, so that the picked range and the month on
// view change together and the calendar is told to redraw once.
void DateRangeFilterView::set_calendar(kit::CalendarDate date, Cx& cx) {
    cx.app().update(calendar, [&](kit::CalendarState& s, kui::Context<kit::CalendarState>& ccx) {
        s.date = date;
        // The calendar shows the month of the first day picked, when there is one.
        if (const auto shown = date.start ? date.start : date.end; shown && shown->ok()) {
            // With only an end of 3 May 2024 the calendar turns to May 2024. With no day at all
            // this is skipped, and the month on view stays where it was.
            s.current_year = static_cast<int>(shown->year());
            s.current_month = unsigned(shown->month());
        }
        ccx.notify();
    });
}

// Drops whatever was picked but not applied by writing the range in force back into the calendar.
void DateRangeFilterView::restore(Cx& cx) {
    set_calendar(
        kit::CalendarDate::range(as_calendar_day(applied.start), as_calendar_day(applied.end)), cx);
}

// Only hides the popover and returns the focus to the filter. It does not touch the picked range,
// so a caller that wants to discard it has to call restore first.
void DateRangeFilterView::close(kui::Window& window, Cx& cx) {
    open = false;
    focus_handle.focus(window);
    cx.notify();
}

void DateRangeFilterView::open_popover(kui::Window& window, Cx& cx) {
    // Each opening starts from the applied range, whatever the calendar held before.
    restore(cx);
    open = true;
    focus_handle.focus(window);
    cx.notify();
}

// Turns a lone end day into a lone start day: "Until 05 Mar 2024" becomes "From 05 Mar 2024". With
// both bounds set, with none, or with the day already the start, the range stays as it is.
void DateRangeFilterView::use_date_as_start(Cx& cx) {
    const kit::CalendarDate date = cx.app().read(calendar).date;
    if (date.is_range() && !date.start && date.end) {
        set_calendar(kit::CalendarDate::range(date.end, std::nullopt), cx);
    }
    cx.notify();
}

// The mirror of use_date_as_start: a lone start day moves to the end and leaves the start open.
void DateRangeFilterView::use_date_as_end(Cx& cx) {
    const kit::CalendarDate date = cx.app().read(calendar).date;
    if (date.is_range() && date.start && !date.end) {
        set_calendar(kit::CalendarDate::range(std::nullopt, date.start), cx);
    }
    cx.notify();
}

// Empties the calendar only. The applied range stays in force until Done, and Cancel still brings
// it back.
void DateRangeFilterView::clear_selection(Cx& cx) {
    set_calendar(kit::CalendarDate::range(), cx);
    cx.notify();
}

void DateRangeFilterView::cancel(kui::Window& window, Cx& cx) {
    restore(cx);
    close(window, cx);
}

void DateRangeFilterView::apply(kui::Window& window, Cx& cx) {
    const kit::CalendarDate date = cx.app().read(calendar).date;
    if (date.is_range()) {
        // Open bounds are carried over as they are, so a range without any day is applied too;
        // that is how Clear followed by Done lifts the filter.
        applied = {.start = as_filter_day(date.start), .end = as_filter_day(date.end)};
        if (apply_range) {
            // The callback runs deferred, not in the middle of this view's own update. It gets
            // copies of the callback and the range, so it does not need the view when it runs.
            cx.app().defer(
                [apply = apply_range, range = applied](kui::App& app) { apply(range, app); });
        }
    }
    close(window, cx);
}

// Tells its caller whether there was a popover to close. The key and action handlers in render
// rely on this to decide whether the event has been used up; a second call finds the popover
// closed and changes nothing.
bool DateRangeFilterView::dismiss(kui::Window& window, Cx& cx) {
    if (!open) {
        return false;
    }
    restore(cx);
    close(window, cx);
    return true;
}

// Unlike close, this leaves the focus alone, since the person has just clicked somewhere else.
void DateRangeFilterView::on_release_outside(Cx& cx) {
    restore(cx);
    open = false;
    cx.notify();
}

kui::AnyElement DateRangeFilterView::render(kui::Window& window, Cx& cx) {
    const auto weak = cx.weak_entity();
    const float radius = kit::Theme::global(cx.app()).radius;
    // The border stays highlighted after the popover closes for as long as the filter keeps the
    // focus, which close gives it.
    const bool highlighted = open || focus_handle.is_focused(window);
    auto trigger = kui::div();
    trigger.id(kui::SharedString("date-range-trigger"))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::px(8))
        .pl(kui::px(11))
        .pr(kui::px(11))
        .w_full()
        .h_full()
        .min_w(kui::Length(kui::px(trigger_min_width_px)))
        .rounded(kui::px(radius))
        .border_1()
        .border_color(design::design_color(highlighted ? "primary" : "transparent"))
        .bg(design::design_color("selected"))
        .on_click(on_view(
            weak, [](DateRangeFilterView& v, kui::Window& w, Cx& vcx) { v.open_popover(w, vcx); }))
        .child(recorder([weak](kui::Bounds b, kui::Window&, kui::App& app) {
            (void)app.update(weak, [&](DateRangeFilterView& v, Cx&) { v.trigger_bounds = b; });
        }))
        .child(icon(IconName::path(IconName::calendar), "foreground"))
        .child(labelled_value("Start", applied.start))
        .child(icon(IconName::path(IconName::arrow_right), "support"))
        .child(labelled_value("End", applied.end));
    trigger = kit::hover_border_theme(std::move(trigger), kit::Theme::global(cx.app()));

    auto root = kui::div();
    root.id(kui::SharedString("cloud-date-range-filter"))
        .relative_position()
        .flex_none()
        .track_focus(focus_handle)
        .on_action<kit::dialog::CancelDialog>(
            [weak](const kit::dialog::CancelDialog&, kui::Window& w, kui::App& app) {
                const auto closed = app.update(
                    weak, [&](DateRangeFilterView& v, Cx& vcx) { return v.dismiss(w, vcx); });
                // With the popover closed, or the view gone, the action goes on to the next
                // handler, so an enclosing dialog can still be cancelled. With it open, the same
                // action closes only the popover.
                if (!closed || !*closed) {
                    w.propagate();
                }
            })
        .on_key_down([weak](const kui::KeyDownEvent& event, kui::Window& w, kui::App& app) {
            if (event.keystroke.key != "escape") {
                return;
            }
            const auto closed = app.update(
                weak, [&](DateRangeFilterView& v, Cx& vcx) { return v.dismiss(w, vcx); });
            // Here the default is the other way round from the action above: the key travels on by
            // itself and has to be held back once it has closed the popover.
            if (closed && *closed) {
                w.stop_propagation();
            }
        })
        .child(std::move(trigger));
    // While closed, the element is the trigger alone; the calendar and the layer over the window
    // are built only when open.
    if (!open) {
        return kui::into_any(std::move(root));
    }

    // The header describes the range being picked, while the trigger keeps showing the applied one
    // until Done.
    const kit::CalendarDate picked = cx.app().read(calendar).date;
    // True when exactly one bound is set. Only then is it open which side the day belongs to, so
    // only then do the two side buttons appear.
    const bool lone_day = picked.is_range() && (picked.start.has_value() != picked.end.has_value());
    auto header = kui::div();
    header.flex()
        .flex_row()
        .w_full()
        .items_start()
        .gap(kui::px(12))
        .child(kui::div()
                   .flex()
                   .flex_col()
                   .gap(kui::px(2))
                   .child(design::apply_type_spec(kui::div()
                                                      .text_color(design::design_color("support"))
                                                      .child(kui::text("Current range")),
                                                  design::TypeRole::L2))
                   .child(design::apply_type_spec(
                       kui::div().font_weight(500).whitespace_nowrap().child(
                           kui::text(calendar_range_text(picked))),
                       design::TypeRole::T1)))
        .child(kui::div().flex_grow());
    if (lone_day) {
        // The side the day is on now gets the stronger button style. Pressing that button leaves
        // the range unchanged; pressing the other one moves the day across.
        const bool at_start = picked.start.has_value();
        header.child(
            kui::div()
                .flex()
                .flex_row()
                .items_center()
                .flex_none()
                .p(kui::px(2))
                .gap(kui::px(2))
                .rounded(kui::px(radius))
                .border_1()
                .border_color(design::design_color("border"))
                .child(render_dialog_button(
                    {.id = "open-range-start",
                     .label = "Start date",
                     .style = at_start ? ButtonKind::secondary : ButtonKind::tertiary,
                     .on_click = on_view(weak, [](DateRangeFilterView& v, kui::Window&,
                                                  Cx& vcx) { v.use_date_as_start(vcx); })}))
                .child(render_dialog_button(
                    {.id = "open-range-end",
                     .label = "End date",
                     .style = at_start ? ButtonKind::tertiary : ButtonKind::secondary,
                     .on_click = on_view(weak, [](DateRangeFilterView& v, kui::Window&, Cx& vcx) {
                         v.use_date_as_end(vcx);
                     })})));
    }
    auto month_view = kit::Calendar::make(calendar);
    month_view.number_of_months = 2;
    auto footer = kui::div()
                      .flex()
                      .flex_row()
                      .w_full()
                      .items_center()
                      .gap(kui::px(8))
                      .child(render_dialog_button(
                          {.id = "clear-date-range",
                           .label = "Clear",
                           .style = ButtonKind::tertiary,
                           .on_click = on_view(weak, [](DateRangeFilterView& v, kui::Window&,
                                                        Cx& vcx) { v.clear_selection(vcx); })}))
                      .child(kui::div().flex_grow())
                      .child(render_dialog_button(
                          {.id = "cancel-date-range",
                           .label = "Cancel",
                           .style = ButtonKind::secondary,
                           .on_click = on_view(weak, [](DateRangeFilterView& v, kui::Window& w,
                                                        Cx& vcx) { v.cancel(w, vcx); })}))
                      .child(render_dialog_button(
                          {.id = "apply-date-range",
                           .label = "Done",
                           .style = ButtonKind::primary,
                           .on_click = on_view(weak, [](DateRangeFilterView& v, kui::Window& w,
                                                        Cx& vcx) { v.apply(w, vcx); })}));
    auto popover = kui::div();
    popover.id(kui::SharedString("date-range-popover"))
        .flex()
        .flex_col()
        .mt(kui::px(popover_gap_px))
        .p(kui::px(12))
        .gap(kui::px(12))
        .rounded(kui::px(std::min(8.f, 2 * radius)))
        .border_1()
        .border_color(design::design_color("border"))
        .bg(design::design_color("app"))
        .shadow(design::design_floating_shadow(window.rem_size()))
        .block_mouse()
        .on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                  kui::App&) { w.stop_propagation(); })
        .child(std::move(header))
        .child(std::move(month_view).render(window, cx.app()))
        .child(std::move(footer))
        .child(recorder([weak](kui::Bounds b, kui::Window& w, kui::App& app) {
            (void)app.update(weak, [&](DateRangeFilterView& v, Cx&) {
                // The refresh happens only when the size has changed. Without the comparison each
                // drawn frame would ask for another one. The first frame is placed with the size
                // held so far, and the next with the measured one.
                if (v.popover_size != b.size) {
                    v.popover_size = b.size;
                    w.refresh();  // placed again inside the window with its size known
                }
            });
        }));
    // The popover lies in a layer over the whole window, so that it takes its content's width
    // (two months side by side) and not the trigger's. The layer also hears a release of the
    // left button outside the popover, which closes it, without taking presses from what lies
    // below; the popover itself takes the presses made on it.
    const kui::Size viewport = window.viewport_size();
    // Keeps the popover within the side margins. In a window 1000 wide, a popover of 600 can start
    // at 392 at most, so a trigger at 500 gets its popover at 392. A popover too wide for the
    // window makes the inner value negative, and the outer max then pins it to the left margin.
    const float left = std::max(
        window_margin_px,
        std::min(trigger_bounds.left(), viewport.width - window_margin_px - popover_size.width));
    // The same for the height, with the gap subtracted as well because the popover's top margin
    // pushes it down by that much. At a height of 700 and a popover of 400 the limit is 700 - 8 -
    // 6 - 400 = 286, so a trigger ending at 300 is partly covered.
    const float top =
        std::max(window_margin_px,
                 std::min(trigger_bounds.bottom(), viewport.height - window_margin_px -
                                                       popover_gap_px - popover_size.height));
    popover.absolute().left(kui::px(left)).top(kui::px(top));
    auto layer = kui::div();
    layer.w(kui::px(viewport.width))
        .h(kui::px(viewport.height))
        .on_mouse_up(kui::MouseButton::left,
                     [weak](const kui::MouseUpEvent&, kui::Window&, kui::App& app) {
                         (void)app.update(weak, [&](DateRangeFilterView& v, Cx& vcx) {
                             v.on_release_outside(vcx);
                         });
                     })
        .child(std::move(popover));
    // The layer is anchored at the window's origin, so the left and top worked out above count
    // from the window's corner and not from the trigger.
    root.child(kui::deferred(kui::anchored().position({0, 0}).child(std::move(layer)))
                   .priority(popover_priority));
    return kui::into_any(std::move(root));
}

}  // namespace kelvanor::desk
