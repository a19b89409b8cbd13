// The Current Event tab's sessions: which one runs now and which comes next, the countdowns to
// their end and start, and the cards drawn for them.

#include "kelvanor-desk/orsolt_cloud/event_sessions.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "cloud_fixture.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// A fixed instant keeps the countdown and choice cases independent of the real clock. The tab
// tests further down work from the real time instead.
const auto now = *parse_rfc3339("2025-05-03T10:00:00Z");

// The id is copied, not moved, because the name is built from it afterwards. "Session s-1" is the
// label the tab tests look for.
EventSession session(std::string id, std::string start, std::string end) {
    EventSession made;
    made.id = id;
    made.name = "Session " + id;
    made.starts_at = std::move(start);
    made.ends_at = std::move(end);
    return made;
}

TEST(EventSessionCountdown, WritesTheTimeLeftInItsLargestUnits) {
    struct Case {
        std::chrono::seconds left;
        const char* text;
    };
    // The units change at exactly one day: 86400 s drops the seconds and shows days, while one
    // second less shows hours, minutes and seconds. Units after the first are padded to two
    // digits, and under a minute the minutes still show as 0m. A time already past is held at
    // zero, not shown as negative.
    const Case cases[] = {{86400s, "1d 00h 00m"},
                          {86399s, "23h 59m 59s"},
                          {3600s, "1h 00m 00s"},
                          {59s, "0m 59s"},
                          {-30s, "0m 00s"},
                          {2 * 86400s + 3h + 5min, "2d 03h 05m"},
                          {1h + 2min + 9s, "1h 02m 09s"}};
    for (const Case& c : cases)
        EXPECT_EQ(format_countdown(now, format_rfc3339(now + c.left)), c.text) << c.text;
    EXPECT_EQ(format_countdown(now, "soon"), "time unavailable");
}

TEST(EventSessionChoice, TheRunningSessionAndTheSoonestToStart) {
    const std::vector<EventSession> sessions = {
        session("ended-now", "2025-05-03T09:00:00Z", "2025-05-03T10:00:00Z"),
        session("no-end", "2025-05-03T09:30:00Z", "later"),
        session("starts-now", "2025-05-03T10:00:00Z", "2025-05-03T11:00:00Z"),
        session("later-b", "2025-05-03T14:00:00Z", "2025-05-03T15:00:00Z"),
        session("soon-a", "2025-05-03T12:00:00Z", "2025-05-03T13:00:00Z"),
        session("soon-b", "2025-05-03T12:00:00+00:00", "2025-05-03T13:00:00Z"),
    };
    // The start is included and the end is not. At 10:00 the session ending at 10:00 is over and
    // the one starting at 10:00 runs, so two back-to-back sessions never both count as current.
    const EventSession* current = current_session(sessions, now);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->id, "starts-now")
        << "a session ending now is over; one without end never runs";
    // A session starting at this very moment is current, not next. "later-b" is listed before the
    // 12:00 sessions but starts at 14:00, so the start decides before list order does. "soon-a"
    // and "soon-b" are the same instant written with Z and +00:00.
    const EventSession* next = next_session(sessions, now);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, "soon-a") << "the first listed of equal starts";
    EXPECT_EQ(current_session({sessions[1]}, now), nullptr);
    EXPECT_EQ(next_session({sessions[0], sessions[1]}, now), nullptr);
}

// Draws the cloud panel, with the current event tab chosen, in a dialog of the test window. The
// dialog's builder captures the fixture and renders from its cloud state, so a change made through
// show() reaches the drawn panel.
struct SessionsTab : testing::CloudFixture {
    SessionsTab() {
        change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window& dw, kui::App& a) {
                        d.width_value = kui::px(960);
                        d.children.push_back(
                            kui::into_any(kui::div()
                                              .w(kui::px(900))
                                              .h(kui::px(700))
                                              .child(render_cloud_panel(cloud, dw, a))));
                        return d;
                    },
                    win, cx);
            });
    }
    // Replaces the whole list of current events with one loaded event, so sessions from an earlier
    // call are gone. Settling the window afterwards brings the drawn nodes up to date before they
    // are looked up.
    void show(std::vector<EventSession> sessions) {
        CachedCurrentEvent event;
        event.details_loaded = true;
        event.detail.id = "event-1";
        event.detail.name = "Spring Round";
        event.detail.sessions = std::move(sessions);
        change([&](OrsoltCloud& c) { c.current_events = {std::move(event)}; });
        w.settle();
    }
    bool shows(std::string_view label) { return w.node(kui::AccessRole::label, label) != nullptr; }
};

TEST_F(SessionsTab, TheRunningAndTheNextSessionHaveCardsAndNeitherSaysSo) {
    // The panel is given no time to draw for, so the sessions are placed around the real clock.
    // Margins of an hour or more keep a slow run from moving a session into another state.
    const auto at = [](std::chrono::seconds from_now) {
        return format_rfc3339(std::chrono::system_clock::now() + from_now);
    };
    show({session("s-1", at(-1h), at(2h)), session("s-2", at(3h), at(4h))});
    EXPECT_TRUE(shows("Current session") && shows("Next session"));
    EXPECT_TRUE(shows("Session s-1") && shows("Session s-2"));
    const auto* current = w.node(kui::AccessRole::label, "Current session");
    const auto* next = w.node(kui::AccessRole::label, "Next session");
    // The running session's card stands to the left of the next one's.
    EXPECT_LT(current->bounds.origin.x, next->bounds.origin.x);

    // The one session ended two hours ago, so neither heading may remain from the previous
    // drawing.
    show({session("s-3", at(-3h), at(-2h))});
    EXPECT_TRUE(shows("No active or upcoming session"));
    EXPECT_FALSE(shows("Current session") || shows("Next session"));
}

}  // namespace
}  // namespace kelvanor::desk
