// The Current Event tab's timetable, drawn in a real window: the days of the event, the day
// nearest today chosen, a day button showing its own entries, and the wait for the details.

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/event_schedule.hpp"

#include "browser_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/screenshot.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace chr = std::chrono;
namespace design = orsolt::ui::design;

// Makes the cloud panel a view that can be placed in a dialog. It holds the cloud entity, so the
// changes a test makes to that entity are what the panel draws.
struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// Writes a day as four, two and two digits, so 5 March 2025 becomes "2025-03-05". The casts are
// needed because chrono's year, month and day convert to numbers only explicitly.
std::string date_text(chr::sys_days day) {
    const chr::year_month_day d(day);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// The title is made from the id, so a test finds the entry "late" under the label "Activity late".
// The id is copied and not moved, as the title still reads it afterwards.
ScheduleItem entry(std::string id, std::string start, std::string end) {
    ScheduleItem made;
    made.id = id;
    made.title = "Activity " + id;
    made.start_time = std::move(start);
    made.end_time = std::move(end);
    return made;
}

// Opens the panel on the current event tab inside a dialog. The base fixture is built first, which
// lets the panel's initialiser use its app and cloud.
struct ScheduleTab : testing::BrowserFixture {
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});
    // The UTC day, read once for each test, so that the event's dates and the expected button
    // labels are counted from the same day.
    chr::sys_days today = chr::floor<chr::days>(chr::system_clock::now());

    ScheduleTab() {
        change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                // The builder wraps the fixture's one panel entity, so running it does not create
                // another panel.
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(960);  // the panel shows whole
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(700))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
    // Replaces the current events with a single one that runs from yesterday to tomorrow and has
    // entries for today alone. They are listed out of start order, which lets a test see them
    // sorted. The schedule is filled even when `loaded` is false, so only the flag tells the two
    // states apart.
    void show_event(bool loaded) {
        CachedCurrentEvent event;
        event.details_loaded = loaded;
        event.detail.id = "event-1";
        event.detail.name = "Spring Round";
        event.detail.starts_at = date_text(today - chr::days(1)) + "T08:00:00Z";
        event.detail.ends_at = date_text(today + chr::days(1)) + "T18:00:00Z";
        event.detail.schedule = {
            {.date = date_text(today),
             .items = {entry("late", "14:00", "15:30"), entry("early", "09:00", "10:00"),
                       entry("practice", "11:00", "12:00"), entry("briefing", "12:00", "12:30")}}};
        // The indexes follow the order of the list above: 2 is the practice, with a session and on
        // track, and 3 the briefing, with a session only. Reordering the list would move these
        // marks to other entries.
        event.detail.schedule[0].items[2].session_id = "session-7";
        event.detail.schedule[0].items[2].is_on_track_session = true;
        event.detail.schedule[0].items[3].session_id = "session-8";
        change([&](OrsoltCloud& c) { c.current_events = {std::move(event)}; });
        w.settle();
    }
    bool shows(std::string_view label) { return w.node(kui::AccessRole::label, label) != nullptr; }
    // The colour the line of `text` is drawn in; transparent when it is not drawn.
    kui::Hsla drawn_colour(std::string_view text) {
        // Settles first, so that the scene holds the latest change before its lines are searched.
        w.settle();
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text && !line->line.runs().empty())
                return line->line.runs().front().color;
        return kui::Hsla{};
    }
    // The dates move with the clock, so the expected label is put together from the weekday and
    // date texts instead of being written out.
    std::string button_label(chr::sys_days day) {
        const auto [weekday, date] = schedule_day_labels(date_text(day));
        return weekday + " " + date;
    }
};

TEST_F(ScheduleTab, TodaysEntriesShowInStartOrderAndAnotherDayShowsItsOwn) {
    show_event(true);
    // Every day of the event has a button, also yesterday and tomorrow, which have no entries.
    for (const chr::sys_days day : {today - chr::days(1), today, today + chr::days(1)})
        EXPECT_NE(w.button(button_label(day)), nullptr) << date_text(day);
    ASSERT_TRUE(shows("Activity early") && shows("Activity late"));
    // The late entry, 14:00 to 15:30, lasts 90 minutes.
    EXPECT_TRUE(shows("1h 30m"));
    const auto* early = w.node(kui::AccessRole::label, "Activity early");
    const auto* late = w.node(kui::AccessRole::label, "Activity late");
    // The late entry comes first in the data, so the early one lying higher shows that the rows
    // are sorted by start.
    EXPECT_LT(early->bounds.origin.y, late->bounds.origin.y);

    const auto* yesterday = w.button(button_label(today - chr::days(1)));
    ASSERT_NE(yesterday, nullptr);
    w.click_at(yesterday->bounds.center());
    w.settle();
    // A click stores the picked day in the cloud state as its date text, and the timetable then
    // follows that day.
    EXPECT_EQ(state().selected_schedule_day, date_text(today - chr::days(1)));
    EXPECT_TRUE(shows("Nothing is scheduled for this day."));
    EXPECT_FALSE(shows("Activity early"));

    // Another team forgets the picked day.
    run([](OrsoltCloud& c, auto& cx) { c.switch_team("team-2", cx); });
    EXPECT_FALSE(state().selected_schedule_day);
}

// The timetable lies in the kit's table frame: a panel outlined in the tertiary colour, its rows
// inset from the frame's edges.
TEST_F(ScheduleTab, TheTimetableLiesInTheKitsTableFrame) {
    show_event(true);
    const auto* early = w.node(kui::AccessRole::label, "Activity early");
    ASSERT_NE(early, nullptr);
    const float rem = w.window.rem_size();
    // The frame is known by its two colours and by surrounding the entry's centre; of several
    // matches the last in the scene is kept.
    const kui::QuadPrimitive* frame = nullptr;
    for (const auto* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->background == design::design_color("panel") &&
            quad->border_color == design::design_color("tertiary") &&
            quad->bounds.contains(early->bounds.center()))
            frame = quad;
    ASSERT_NE(frame, nullptr);
    // The design gives the inset in rem, so it is multiplied by the rem size to get pixels. Half a
    // pixel is allowed for rounding.
    EXPECT_GE(early->bounds.left(),
              frame->bounds.left() + design::design_geometry("domain_table_inset_x") * rem - 0.5F);
    EXPECT_GE(early->bounds.top(),
              frame->bounds.top() + design::design_geometry("domain_table_inset_y") * rem - 0.5F);
}

// The fixed columns are the kit's table cells: their text inset by the table's padding. The
// secondary texts take the muted text colour, the column headers the design's "muted".
TEST_F(ScheduleTab, TheColumnsAreKitCellsAndSecondaryTextsMuted) {
    show_event(true);
    change([&](OrsoltCloud& c) {
        c.current_events[0].detail.schedule[0].items[0].notes = "Pit lane";
    });
    w.settle();
    const float padding = design::design_geometry("table_padding_x") * w.window.rem_size();
    const auto* start = w.node(kui::AccessRole::label, "Start");
    const auto* end = w.node(kui::AccessRole::label, "End");
    const auto* activity = w.node(kui::AccessRole::label, "Activity");
    ASSERT_TRUE(start && end && activity);
    // Taking the padding off the label's left edge gives the edge of its cell. The fixed columns
    // are 104 px wide: with the first cell at x = 100, the text of "End" starts at 204 plus the
    // padding and that of "Activity" at 308 plus the padding.
    const float start_cell = start->bounds.left() - padding;
    EXPECT_NEAR(end->bounds.left(), start_cell + 104 + padding, 0.5F);
    EXPECT_NEAR(activity->bounds.left(), start_cell + 2 * 104 + padding, 0.5F);

    EXPECT_EQ(drawn_colour("Pit lane"), design::design_color("support"));
    EXPECT_EQ(drawn_colour("Start"), design::design_color("muted"));
    const auto [weekday, date] = schedule_day_labels(date_text(today));
    EXPECT_EQ(drawn_colour(weekday), design::design_color("support"));
}

// The chosen day's accent bar runs along the bottom edge of its button, 8 px in from either side.
TEST_F(ScheduleTab, TheChosenDaysBarLiesAlongItsButtonsBottomEdge) {
    show_event(true);
    const auto* chosen = w.button(button_label(today));
    ASSERT_NE(chosen, nullptr);
    // Accent-coloured shapes elsewhere in the window are left out by asking that the centre lies
    // within the chosen button.
    const kui::QuadPrimitive* bar = nullptr;
    for (const auto* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->background == design::design_color("accent") &&
            chosen->bounds.contains(quad->bounds.center()))
            bar = quad;
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->bounds.size.height, 2, 0.01F);
    EXPECT_NEAR(bar->bounds.bottom(), chosen->bounds.bottom(), 0.5F);
    // For a button from x = 100 to 200 the bar runs from 108 to 192.
    EXPECT_NEAR(bar->bounds.left(), chosen->bounds.left() + 8, 0.5F);
    EXPECT_NEAR(bar->bounds.right(), chosen->bounds.right() - 8, 0.5F);
}

TEST_F(ScheduleTab, OnlyOnTrackEntriesWithASessionLinkToIt) {
    show_event(true);
    // Links are gathered by the ending their labels share, so an unexpected extra one fails the
    // comparison, as does a change in their order.
    std::vector<std::string> links;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::button &&
            node.info.label.view().ends_with(" in Orsolt Cloud"))
            links.push_back(std::string(node.info.label));
    // The event card's own link and the on-track entry's.
    EXPECT_EQ(links, (std::vector<std::string>{"Open event in Orsolt Cloud",
                                               "Open session in Orsolt Cloud"}))
        << "the briefing has a session but is not on track";
}

// A season of 200 days: its day buttons scroll within the tab, which keeps its width, and today's
// button is scrolled into view.
TEST_F(ScheduleTab, ALongEventsDaysScrollWithinTheTabWithTodayInView) {
    show_event(true);
    const auto* header = w.node(kui::AccessRole::label, "Duration");
    ASSERT_NE(header, nullptr);
    // Kept as a number, because the header is looked up again after the event has grown; the
    // three-day event gives the width to compare with.
    const float short_event_right = header->bounds.right();
    change([&](OrsoltCloud& c) {
        CurrentEventDetail& detail = c.current_events[0].detail;
        // 120 days before today, today itself and 79 days after it make the 200. The schedule is
        // left alone, so today keeps its entries.
        detail.starts_at = date_text(today - chr::days(120)) + "T08:00:00Z";
        detail.ends_at = date_text(today + chr::days(79)) + "T18:00:00Z";
    });
    w.settle();
    w.settle();  // the strip scrolls once it has been laid out
    header = w.node(kui::AccessRole::label, "Duration");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->bounds.right(), short_event_right) << "the timetable keeps the tab's width";
    const auto* strip_start = w.button(button_label(today - chr::days(120)));
    const auto* shown_today = w.button(button_label(today));
    ASSERT_NE(strip_start, nullptr);
    ASSERT_NE(shown_today, nullptr);
    // With 120 buttons before it, today's would lie beyond the right edge of a 900 px panel if the
    // strip had not scrolled.
    EXPECT_GE(shown_today->bounds.left(), 0);
    EXPECT_LE(shown_today->bounds.right(), w.window.viewport_size().width)
        << "today's day is scrolled into view";
    EXPECT_LT(strip_start->bounds.right(), shown_today->bounds.left());
    EXPECT_TRUE(shows("Activity early")) << "today's entries";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_long_day_strip.png"));
}

TEST_F(ScheduleTab, AnEventWithoutItsDetailsWaitsForThem) {
    show_event(false);
    EXPECT_TRUE(shows("Loading event details\u2026"));
    EXPECT_EQ(drawn_colour("Loading event details\u2026"), design::design_color("support"));
    // A refused load has told its error elsewhere: the event goes on waiting for its details.
    change(
        [](OrsoltCloud& c) { c.event_detail_failures["event-1"] = "You cannot see this event."; });
    w.settle();
    EXPECT_TRUE(shows("Loading event details\u2026"));
    EXPECT_FALSE(shows("You cannot see this event."));
    EXPECT_FALSE(shows("Activity early"));
    // The recorded failure is not removed here, so this also shows that loaded details are drawn
    // in spite of it.
    show_event(true);
    EXPECT_FALSE(shows("Loading event details\u2026"));
    EXPECT_TRUE(shows("Activity early"));
}

TEST_F(ScheduleTab, AnEventEndingBeforeItStartsHasNoTimetable) {
    show_event(true);
    // The end moves to three days ago while the start stays at yesterday, so the range holds no
    // day. Today's entries are still in the schedule, yet the tab says that there is no timetable.
    change([&](OrsoltCloud& c) {
        c.current_events[0].detail.ends_at = date_text(today - chr::days(3)) + "T08:00:00Z";
    });
    w.settle();
    EXPECT_TRUE(shows("No timetable has been published."));
}

}  // namespace
}  // namespace kelvanor::desk
