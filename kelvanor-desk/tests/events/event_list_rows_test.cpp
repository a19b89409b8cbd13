/*
 * Draws the grouped event list in a test window and clicks its headers. EventList holds the set of
 * collapsed groups and regroups the events on each render; a click on a header reaches its toggle
 * callback, which changes that set and asks for another render. ListWindow wraps the window: it
 * draws, reads back header labels and painted texts, and clicks by label, so the test can follow a
 * fold from click to screen.
 */
#include "kelvanor-desk/events/event_list_rows.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

std::shared_ptr<const std::string> text(std::string value) {
    return std::make_shared<const std::string>(std::move(value));
}

// One outing with a lap from 10 s to 20 s: an event before it, two in it, one after.
const std::vector<ListedEvent> events = {{1, 5}, {1, 10}, {1, 20}, {1, 25}};

OutingLapMap outings() {
    OutingLapMap map;
    map[1] = {.laps = {{.label = text("Lap 3"), .start = 10, .end = 20, .color = kui::Hsla{}}},
              .label = text("Monza FP1")};
    return map;
}

// Every row of the list in a column; an event row reads "event {position} from {reference}".
struct EventList {
    std::set<EventGroupKey> collapsed;
    kui::AnyElement render(kui::Window&, kui::Context<EventList>& cx) {
        const EventGrouping grouping = group_event_rows(events, outings(), collapsed);
        auto column = kui::div();
        column.flex().flex_col().size_full();
        // The callback gets the event's position in the whole list, not within its group, and the
        // start of its lap, or nothing for an event outside the laps. Both are written into the
        // text so the test can read them back.
        const auto event_row = [](std::size_t event, std::optional<double> lap_start) {
            const std::string reference = lap_start ? fmt::format("{}", *lap_start) : "none";
            return kui::into_any(kui::div()
                                     .h(kui::px(20))
                                     .child(kui::text(kui::SharedString(
                                         fmt::format("event {} from {}", event, reference)))));
        };
        // The handler holds the list weakly, so a row does not keep its own list alive, and the
        // result of the update is dropped because a list that is gone needs no toggle.
        const auto toggle = [weak = cx.weak_entity()](const EventGroupKey& key, kui::Window&,
                                                      kui::App& app) {
            (void)app.update(weak, [&](EventList& list, kui::Context<EventList>& c) {
                toggle_event_group(list.collapsed, key);
                c.notify();
            });
        };
        // row_count covers headers and open events, not just grouping.rows: with everything open
        // that is 4 + 4 = 8 rows.
        for (std::size_t row = 0; row < grouping.row_count; ++row)
            column.child(render_event_list_row(grouping, row, true, event_row, toggle));
        return kui::into_any(std::move(column));
    }
};

struct ListWindow {
    kui::TestApp test_app;
    // Must stay declared after test_app, which it is initialised from.
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    ListWindow() {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        handle = test_app.open_window<EventList>(
            {600, 400}, [](kui::Window&, kui::Context<EventList>&) { return EventList{}; });
        draw();
    }
    // The first draw builds the frame, the parked run lets pending work finish, and the second
    // draw brings its effects into the scene that the readers below inspect.
    void draw() {
        test_app.draw(handle);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Nodes without a label are skipped; event rows do not show up here, so the result is the
    // visible headers from top to bottom.
    std::vector<std::string> labels() {
        std::vector<std::string> found;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (!node.info.label.view().empty())
                found.emplace_back(node.info.label.view());
        return found;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> found;
        for (const kui::TextPrimitive* run :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            found.push_back(run->line.text());
        return found;
    }
    // Presses and releases at the centre of the first node with this label, then redraws. "Outside
    // laps" names two headers, so only the upper one can be reached this way. Returns false when
    // no node matches, which also catches a header that should be visible but is not.
    bool click(std::string_view label) {
        for (const auto& node : test_app.window(handle).access_nodes()) {
            if (node.info.label.view() != label)
                continue;
            const kui::Point centre{node.bounds.origin.x + node.bounds.size.width / 2,
                                    node.bounds.origin.y + node.bounds.size.height / 2};
            test_app.simulate_mouse_down(handle, centre);
            test_app.simulate_mouse_up(handle, centre);
            draw();
            return true;
        }
        return false;
    }
};

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Headers name their groups with their counts; events under a lap count from the lap's start,
// the others from nothing; a click on a header folds its group and a second one opens it.
TEST(EventListRows, HeadersFoldTheirGroupsAndEventsUnderALapCountFromItsStart) {
    ListWindow w;
    EXPECT_EQ(w.labels(),
              (std::vector<std::string>{"Monza FP1", "Outside laps", "Lap 3", "Outside laps"}));
    const auto shown = w.texts();
    // The outing counts all 4 events, Lap 3 has 2, and each stretch outside it has 1.
    EXPECT_TRUE(contains(shown, "4 events"));
    EXPECT_TRUE(contains(shown, "2 events"));
    EXPECT_TRUE(contains(shown, "1 event"));
    EXPECT_TRUE(contains(shown, "event 0 from none"));
    EXPECT_TRUE(contains(shown, "event 1 from 10"));
    // Event 2 lies at 20 s, exactly the lap's end, and still counts from the lap's start at 10.
    EXPECT_TRUE(contains(shown, "event 2 from 10"));
    EXPECT_TRUE(contains(shown, "event 3 from none"));

    ASSERT_TRUE(w.click("Lap 3"));
    EXPECT_FALSE(contains(w.texts(), "event 1 from 10"));
    EXPECT_TRUE(contains(w.texts(), "event 3 from none"));
    // Folding the outing hides the headers below it too, not only the events.
    ASSERT_TRUE(w.click("Monza FP1"));
    EXPECT_EQ(w.labels(), (std::vector<std::string>{"Monza FP1"}));
    ASSERT_TRUE(w.click("Monza FP1"));
    // Lap 3 was folded before the outing and stays so when the outing opens again, so it needs its
    // own second click before its events return.
    ASSERT_TRUE(w.click("Lap 3"));
    EXPECT_TRUE(contains(w.texts(), "event 1 from 10"));
}

}  // namespace
}  // namespace kelvanor::desk
