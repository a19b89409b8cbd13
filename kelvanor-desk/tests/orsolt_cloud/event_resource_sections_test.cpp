// The Current Event tab's track definitions and reference laps: the resources the cloud gave,
// and a placeholder row for each named id without its record once every page is in.

#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "browser_fixture.hpp"
#include "support/screenshot.hpp"

#include "orsolt-api-client/api_client.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(UnavailableResourceCount, CountsNamedIdsWithoutARecordOnceEveryPageIsIn) {
    struct Case {
        const char* what;
        EventResourceList list;
        std::size_t count;
    };
    const Case cases[] = {
        {"nothing named", {.ids = {}, .items = {{"a", "A"}}, .next_cursor = std::nullopt}, 0},
        {"all loaded", {.ids = {"a"}, .items = {{"a", "A"}}, .next_cursor = std::nullopt}, 0},
        {"three missing", {.ids = {"x", "y", "z"}, .items = {}, .next_cursor = std::nullopt}, 3},
        {"one missing twice",
         {.ids = {"a", "x", "x"}, .items = {{"a", "A"}}, .next_cursor = std::nullopt},
         2},
        {"more pages to come", {.ids = {"x", "y"}, .items = {}, .next_cursor = "next"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unavailable_resource_count(c.list), c.count) << c.what;
}

// The cloud's page of an event's laps as the event's list: the names of what came, and more to
// come while the page has a next cursor.
TEST(EventResourceList, TakesTheNamedIdsAndTheLoadedPage) {
    orsolt::api::ResourcePage<orsolt::api::LapSummary> page;
    page.items.resize(1);
    page.items[0].id = "l1";
    page.items[0].name = "Fastest lap";
    const EventResourceList complete = event_resource_list({"l1", "l2"}, page);
    EXPECT_EQ(complete.ids, (std::vector<std::string>{"l1", "l2"}));
    ASSERT_EQ(complete.items.size(), 1U);
    EXPECT_EQ(complete.items[0].name, "Fastest lap");
    EXPECT_FALSE(complete.next_cursor);
    EXPECT_EQ(unavailable_resource_count(complete), 1U);
    page.next_cursor = "next";
    EXPECT_EQ(event_resource_list({"l1", "l2"}, page).next_cursor, "next");
}

// A further page joins the list: what is listed already is not listed twice, and the list takes
// the page's cursor, none once the last page came.
TEST(EventResourceList, AFurtherPageAddsItsNewItemsAndTakesItsCursor) {
    orsolt::api::ResourcePage<orsolt::api::LapSummary> page;
    page.items.resize(1);
    page.items[0].id = "l1";
    page.items[0].name = "Fastest lap";
    page.items[0].state = "ready";
    page.items[0].lap_time_ms = 83456;
    page.next_cursor = "c2";
    EventResourceList list = event_resource_list({"l1", "l2", "l3"}, page);
    EXPECT_EQ(list.items[0].secondary, "1:23.456");
    EXPECT_EQ(list.items[0].status, std::nullopt);

    page.items.resize(2);
    page.items[1].id = "l2";
    page.items[1].name = "Second";
    page.items[1].state = "processingTelemetry";
    page.next_cursor.reset();
    append_event_resource_page(list, page);
    ASSERT_EQ(list.items.size(), 2U);
    EXPECT_EQ(list.items[1].id, "l2");
    EXPECT_EQ(list.items[1].secondary, "processingTelemetry") << "a lap without a time";
    EXPECT_EQ(list.items[1].status, (CloudResourceStatus{"Processing telemetry", false}));
    EXPECT_EQ(list.next_cursor, std::nullopt);
    EXPECT_EQ(unavailable_resource_count(list), 1U);
}

struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

struct EventResourcesTab : testing::BrowserFixture {
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});

    EventResourcesTab() {
        change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.width_value = kui::px(960);
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(700))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
    }
    void show_event(EventResourceList definitions, EventResourceList laps) {
        CachedCurrentEvent event;
        event.details_loaded = true;
        event.detail.id = "event-1";
        event.detail.name = "Spring Round";
        event.detail.track_definition_list = std::move(definitions);
        event.detail.reference_lap_list = std::move(laps);
        change([&](OrsoltCloud& c) { c.current_events = {std::move(event)}; });
        w.settle();
    }
    int count(std::string_view label) {
        int n = 0;
        for (const auto& node : w.window.access_nodes())
            n += node.info.role == kui::AccessRole::label && node.info.label.view() == label;
        return n;
    }
};

// Three named track definitions of an empty, complete page: three placeholders and no empty
// text; the laps, named but with more pages to come, say they have none yet.
TEST_F(EventResourcesTab, NamedResourcesWithoutRecordsShowAsPlaceholders) {
    show_event({.ids = {"t1", "t2", "t3"}, .items = {}, .next_cursor = std::nullopt},
               {.ids = {"l1"}, .items = {}, .next_cursor = "next"});
    EXPECT_EQ(count("Unavailable Track Definition"), 3);
    EXPECT_EQ(count("Metadata unavailable"), 3);
    EXPECT_EQ(count("No Track Definitions are attached to this event."), 0);
    EXPECT_EQ(count("Unavailable reference lap"), 0);
    EXPECT_EQ(count("No reference laps are attached to this event."), 1);
}

// A loaded resource shows under its heading, and a named id it lacks shows under it.
TEST_F(EventResourcesTab, TheLoadedResourcesComeBeforeThePlaceholders) {
    show_event(
        {.ids = {}, .items = {}, .next_cursor = std::nullopt},
        {.ids = {"l1", "gone"}, .items = {{"l1", "Fastest lap"}}, .next_cursor = std::nullopt});
    EXPECT_EQ(count("No Track Definitions are attached to this event."), 1);
    const auto* lap = w.node(kui::AccessRole::label, "Fastest lap");
    const auto* missing = w.node(kui::AccessRole::label, "Unavailable reference lap");
    ASSERT_NE(lap, nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_LT(lap->bounds.origin.y, missing->bounds.origin.y);
}

// Each card shows its second line; a lap the cloud still processes shows its state where the
// others offer Import, and a list with a next page offers "Load more".
TEST_F(EventResourcesTab, CardsShowTheirSecondLineAndTheCloudsStateInPlaceOfImport) {
    show_event({.ids = {"t1"},
                .items = {{"t1", "Ring West GP", "Ring West", std::nullopt}},
                .next_cursor = std::nullopt},
               {.ids = {"l1", "l2"},
                .items = {{"l1", "Fastest lap", "1:23.456", std::nullopt},
                          {"l2", "Slow lap", "processingTelemetry",
                           CloudResourceStatus{"Processing telemetry", false}}},
                .next_cursor = "next"});
    EXPECT_EQ(count("Ring West"), 1);
    EXPECT_EQ(count("1:23.456"), 1);
    EXPECT_EQ(count("Processing telemetry"), 1);
    int imports = 0;
    for (const auto& node : w.window.access_nodes())
        imports += node.info.role == kui::AccessRole::button && node.info.label.view() == "Import";
    EXPECT_EQ(imports, 2) << "the definition and the ready lap";
    EXPECT_NE(w.button("Load more"), nullptr);
}

// A name longer than its card stays on one line, cut before the card's action, the whole name
// in its tooltip.
TEST_F(EventResourcesTab, ALongNameStaysOnOneLineWithinItsCard) {
    std::string long_name;
    for (int i = 0; i < 12; ++i)
        long_name += "Ring West Grand Prix layout ";
    show_event({.ids = {"t1", "t2"},
                .items = {{"t1", "Short", "Ring West", std::nullopt},
                          {"t2", long_name, "Ring West", std::nullopt}},
                .next_cursor = std::nullopt},
               {.ids = {}, .items = {}, .next_cursor = std::nullopt});
    const auto* short_name = w.node(kui::AccessRole::label, "Short");
    const auto* cut_name = w.node(kui::AccessRole::label, long_name);
    ASSERT_NE(short_name, nullptr);
    ASSERT_NE(cut_name, nullptr);
    EXPECT_EQ(cut_name->bounds.size.height, short_name->bounds.size.height) << "one line";
    const kui::Window::AccessNode* action = nullptr;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Import")
            action = &node;  // the second card's, drawn last
    ASSERT_NE(action, nullptr);
    EXPECT_LE(cut_name->bounds.right(), action->bounds.left()) << "cut before the Import button";
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_long_card_name.png"));
}

}  // namespace
}  // namespace kelvanor::desk
