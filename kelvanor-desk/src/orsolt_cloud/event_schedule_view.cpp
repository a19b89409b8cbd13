/*
 * Draws an event's timetable as a strip of day tabs above a table of the chosen day's entries.
 * render_event_schedule gets the days, the chosen index and the running session from the schedule
 * functions and hands them to the helpers that build the strip and the rows. A click on a tab
 * writes selected_schedule_day in the cloud state and notifies, so that a new render can show that
 * day. What must last between frames, the scroll handle and the day last scrolled to, is kept in
 * the window's element state.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/event_schedule.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/styled/hover_styles.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// header_row and entry_row have to use these widths in the same order, or the headings no longer
// stand above their values. Start and End take 104 each and Duration 114, which makes 322; with at
// least 100 for Activity the columns ask for 422 pixels or more.
constexpr float time_column_px = 104;
constexpr float activity_column_px = 100;
constexpr float duration_column_px = 114;

// Builds a single line that ends in an ellipsis where it does not fit. The accessible label copies
// the text first, because the last step moves it into the element.
kui::AnyElement text_of(std::string text, design::TypeRole role, const char* colour,
                        int weight = 400) {
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    box.text_color(design::design_color(colour));
    design::apply_type_spec(std::move(box), role);
    box.font_weight(weight);
    return kui::into_any(std::move(box).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
        kui::text(kui::SharedString(std::move(text)))));
}

kui::AnyElement boxed_message(std::string message) {
    return kui::into_any(kui::div()
                             .p(kui::px(16))
                             .border(kui::px(1))
                             .border_color(design::design_color("border"))
                             .rounded(kui::px(6))
                             .child(text_of(std::move(message), design::TypeRole::T1, "support")));
}

kui::AnyElement render_day_tab(const OrsoltCloudEntity& cloud, const ScheduleDay& day,
                               bool chosen) {
    // The label is joined from both parts before they are moved into their texts. The id uses the
    // full date instead, since a label such as "5 Mar" does not tell the year.
    auto [weekday, date] = schedule_day_labels(day.date);
    auto tab = orsolt::ui::hover_bg_token_hover(
        kui::div()
            .id(kui::SharedString("schedule-day-" + day.date))
            .role(kui::AccessRole::button)
            .aria_label(kui::SharedString(weekday + " " + date))
            .relative_position()
            .flex()
            .flex_col()
            .min_w(kui::px(84))
            .px(kui::px(12))
            .py(kui::px(8))
            .cursor_pointer()
            .child(text_of(std::move(weekday), design::TypeRole::L2, "support", 500))
            .child(text_of(std::move(date), design::TypeRole::T1, "foreground", 500)));
    // The tab's relative position is what the absolutely placed bar is anchored to. Being out of
    // the flow, the bar adds nothing to the tab's size, so choosing a day does not shift its
    // neighbours.
    if (chosen) {
        // The bar runs along the button's bottom edge, below its padding.
        tab.bg(design::design_color("panel"))
            .child(kui::div()
                       .absolute()
                       .bottom(kui::px(0))
                       .left(kui::px(8))
                       .right(kui::px(8))
                       .h(kui::px(2))
                       .bg(design::design_color("accent")));
    }
    // The weak handle keeps a drawn tab from holding the cloud entity alive, and the result of the
    // update is dropped because there is nothing to do if the entity has gone. The date is copied
    // since day belongs to a vector that lasts for one render, while the click comes later.
    tab.on_click([weak = cloud.downgrade(), date = day.date](const kui::ClickEvent&, kui::Window&,
                                                             kui::App& app) {
        (void)app.update(weak, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
            // The choice is kept as a date, not an index, so it still points to the same day when
            // the list of days changes. chosen_schedule_day turns it back into an index on the
            // next render.
            state.selected_schedule_day = date;
            cx.notify();
        });
    });
    return kui::into_any(std::move(tab));
}

// Which day the strip last scrolled into view, and the strip's first and last days: a day the
// user scrolled away from is brought back only when another day is chosen or the days change.
struct ShownScheduleDay {
    std::string first;
    std::string last;
    std::string chosen;
    friend bool operator==(const ShownScheduleDay&, const ShownScheduleDay&) = default;
};

// A long event's days scroll sideways within the tab's width; the chosen day is scrolled into
// view once the strip has been laid out with it.
kui::AnyElement render_day_strip(const OrsoltCloudEntity& cloud,
                                 const std::vector<ScheduleDay>& days, std::size_t chosen,
                                 kui::Window& window) {
    const kui::ScrollHandle scroll = window.element_state<kui::ScrollHandle>(
        kui::ElementId("schedule-day-scroll"), [] { return kui::ScrollHandle(); });
    // shown must be a reference: the assignment below then writes into the state the window keeps
    // for later frames, where a copy would forget it and scroll again.
    auto& shown = window.element_state<ShownScheduleDay>(kui::ElementId("schedule-day-shown"),
                                                         [] { return ShownScheduleDay{}; });
    // Needs at least one day and an index within the list; the caller ensures both by returning
    // early when no day is chosen.
    const ShownScheduleDay wanted{days.front().date, days.back().date, days[chosen].date};
    if (shown != wanted) {
        // The handle knows the tabs of an earlier layout. On a first frame its count differs from
        // the number of days, so nothing is scrolled and shown keeps its old value. The refresh
        // leads to another frame, where the counts agree, the chosen tab is scrolled to and wanted
        // is recorded. After that the two match, and the user's own scrolling is left alone.
        if (scroll.child_count() == days.size()) {
            scroll.scroll_to_item(chosen);
            shown = wanted;
        }
        window.refresh();  // the strip's next frame shows, or lays out, the chosen day
    }
    auto strip = kui::div()
                     .id("schedule-day-strip")
                     .flex()
                     .flex_row()
                     .w_full()
                     .h(kui::px(58))
                     .overflow_x_scroll()
                     .restrict_scroll_to_axis()
                     .track_scroll(scroll);
    for (std::size_t i = 0; i < days.size(); ++i) {
        strip.child(render_day_tab(cloud, days[i], i == chosen));
    }
    return kui::into_any(std::move(strip));
}

// A fixed-width kit table cell, its right edge the table's divider.
kui::AnyElement table_cell(kui::AnyElement content, float width_px) {
    return kui::into_any(orsolt::ui::table_cell_px(width_px).child(std::move(content)));
}

// The last column's cell: the table's padding, no divider after it.
kui::AnyElement last_cell(kui::AnyElement content, float width_px) {
    return kui::into_any(kui::div()
                             .w(kui::px(width_px))
                             .flex_none()
                             .px(kui::rems(design::design_geometry("table_padding_x")))
                             .overflow_hidden()
                             .child(std::move(content)));
}

// The Activity column takes the width the fixed columns leave, divided from Duration.
kui::Div activity_cell() {
    auto cell = kui::div();
    // The rows centre their cells vertically, so this cell stretches itself to let its right
    // border run the full height of the row.
    cell.min_w(kui::px(activity_column_px))
        .flex_grow()
        .self_stretch()
        .px(kui::rems(design::design_geometry("table_padding_x")))
        .border_r(kui::rems(design::design_geometry("table_divider_width")))
        .border_color(design::design_color("table_divider"));
    return cell;
}

kui::AnyElement time_cell(std::string text, bool current) {
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    box.text_color(design::design_color(current ? "accent" : "foreground"));
    design::apply_type_spec(std::move(box), design::TypeRole::TableNumber);
    // A monospaced family gives the digits equal width, so the times line up from row to row.
    box.font_family("Noto Sans Mono").font_weight(400);
    return table_cell(kui::into_any(std::move(box).whitespace_nowrap().child(
                          kui::text(kui::SharedString(std::move(text))))),
                      time_column_px);
}

kui::AnyElement header_row() {
    auto header = kui::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .w_full()
                      .h(kui::rems(design::design_geometry("domain_table_header")))
                      .bg(design::design_color("panel"));
    header.child(table_cell(text_of("Start", design::TypeRole::L1, "muted"), time_column_px))
        .child(table_cell(text_of("End", design::TypeRole::L1, "muted"), time_column_px))
        .child(activity_cell().flex().items_center().child(
            text_of("Activity", design::TypeRole::L1, "muted")))
        .child(last_cell(text_of("Duration", design::TypeRole::L1, "muted"), duration_column_px));
    return kui::into_any(std::move(header));
}

// The running entry is marked in several ways at once: a dot before a heavier title,
// accent-coloured times and the selected background. position affects just the striping.
kui::AnyElement entry_row(const ScheduleItem& item, std::size_t position, bool current) {
    auto title_line = kui::div().flex().flex_row().items_center().gap(kui::px(8));
    if (current) {
        title_line.child(kui::div()
                             .w(kui::px(7))
                             .h(kui::px(7))
                             .rounded(kui::px(4))
                             .bg(design::design_color("accent")));
    }
    title_line.child(
        text_of(item.title, design::TypeRole::TableText, "foreground", current ? 500 : 400));
    // The link needs both conditions: the flag tells that the entry is an on-track session, and
    // the id, tested before it is dereferenced, goes into the page's address.
    if (item.session_id && item.is_on_track_session) {
        title_line.child(render_external_link_button(
            "schedule-session-" + item.id,
            cloud_web_url(cloud_web_app_address, "sessions", *item.session_id),
            "Open session in Orsolt Cloud"));
    }
    auto activity = activity_cell();
    activity.flex().flex_col().justify_center().py(kui::px(4)).child(std::move(title_line));
    // Notes form a second line under the title in the same column. The row below has a minimum
    // height instead of a fixed one, so it can grow to hold them.
    if (item.notes) {
        activity.child(text_of(*item.notes, design::TypeRole::L2, "support"));
    }
    // Positions 0, 2 and 4 get the stripe and 1 and 3 the panel colour; the running entry's
    // background takes precedence over both.
    const char* background = current ? "selected" : (position % 2 == 0 ? "table_stripe" : "panel");
    return kui::into_any(kui::div()
                             .id(kui::SharedString("schedule-item-" + item.id))
                             .flex()
                             .flex_row()
                             .items_center()
                             .w_full()
                             .min_h(kui::rems(design::design_geometry("domain_table_action_row")))
                             .bg(design::design_color(background))
                             .child(time_cell(schedule_start_text(item), current))
                             .child(time_cell(schedule_end_text(item), current))
                             .child(std::move(activity))
                             .child(last_cell(text_of(format_schedule_item_duration(item),
                                                      design::TypeRole::TableNumber, "foreground"),
                                              duration_column_px)));
}

}  // namespace

kui::AnyElement render_event_schedule(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                      const CachedCurrentEvent& event,
                                      std::chrono::system_clock::time_point now,
                                      kui::Window& window) {
    const std::vector<ScheduleDay> days = schedule_days(
        event.detail.starts_at, event.detail.ends_at.value_or(""), event.detail.schedule);
    // Today is the UTC day of now, the same measure by which schedule_days cuts the event into
    // days. At 23:30 UTC on 5 May, a user further east whose calendar already shows the 6th still
    // gets the 5th as the nearest day. It matters when the stored selection is absent or matches
    // no day.
    const auto chosen = chosen_schedule_day(days, state.selected_schedule_day,
                                            std::chrono::floor<std::chrono::days>(now));
    auto section = kui::div().id("cloud-event-schedule").flex().flex_col().w_full();
    // No value here means that the list of days is empty. Past this point there is at least one
    // day and *chosen is a valid index, which render_day_strip and the lookup of the items rely
    // on.
    if (!chosen) {
        return kui::into_any(
            std::move(section).child(boxed_message("No timetable has been published.")));
    }
    section.child(render_day_strip(cloud, days, *chosen, window))
        .child(kui::div().w_full().h(kui::px(1)).bg(design::design_color("border")));
    // The kit's table frame, outlined in the tertiary colour.
    auto table = orsolt::ui::domain_table_frame();
    table.w_full().border_1().border_color(orsolt::ui::tertiary_color()).child(header_row());
    // The sort works on a copy of the day's items, and the stripes follow the sorted order, not
    // the published one.
    const std::vector<ScheduleItem> entries = ordered_schedule_items(days[*chosen].items);
    // A day inside the event's range has a tab even when nothing was published for it, so its
    // table consists of the header and this message.
    if (entries.empty()) {
        table.child(kui::div()
                        .p(kui::px(16))
                        .child(text_of("Nothing is scheduled for this day.", design::TypeRole::T1,
                                       "support")));
    }
    // Looked up once for the whole table, from the same now that gave today's date. Entries are
    // matched by session id alone, so several entries that share the running session are marked
    // together, whichever day is on view.
    const std::optional<std::string> session = current_session_id(event.detail.sessions, now);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table.child(entry_row(entries[i], i, is_current_schedule_item(entries[i], session)));
    }
    return kui::into_any(std::move(section).child(std::move(table)));
}

}  // namespace kelvanor::desk
