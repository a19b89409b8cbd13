// The panel's team selector and current event selector in a real window: each appears only when
// there is a choice to make, narrows its options as the person types, and a choice made there
// switches the team (its resources asked for once, the earlier team's hidden meanwhile) or the
// event shown.

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "browser_fixture.hpp"
#include "support/screenshot.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/input_handler.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace kelvanor::desk {
namespace {

struct PanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<PanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

struct HeaderSelects : testing::BrowserFixture {
    kui::Entity<PanelView> panel = w.app.new_entity_with(PanelView{cloud});

    HeaderSelects() {
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.children.push_back(kui::into_any(kui::div()
                                                               .w(kui::px(900))
                                                               .h(kui::px(700))
                                                               .child(kui::to_any_view(panel))));
                        return d;
                    },
                    win, cx);
            });
        w.settle();
    }
    const kui::Window::AccessNode* selector(std::string_view tooltip) {
        return w.node(kui::AccessRole::combo_box, tooltip);
    }
    // Opens the selector, types `query` into its search and takes the first option it leaves.
    void choose(std::string_view tooltip, std::string_view query) {
        const auto* field = selector(tooltip);
        ASSERT_NE(field, nullptr) << tooltip;
        w.click_at(field->bounds.center());
        w.settle();
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, query, win, a);
        });
        w.settle();
        w.key("down");
        w.key("enter");
    }
    void show_events(std::size_t count) {
        change([&](OrsoltCloud& c) {
            c.current_events.clear();
            for (std::size_t i = 1; i <= count; ++i) {
                CachedCurrentEvent event;
                event.detail.id = "event-" + std::to_string(i);
                event.detail.name = "Round " + std::to_string(i);
                c.current_events.push_back(std::move(event));
            }
        });
        w.settle();
    }
};

TEST_F(HeaderSelects, TheTeamSelectorSwitchesToTheTeamChosenThereAndWaitsForItsResources) {
    change([](OrsoltCloud& c) { c.tab = CloudTab::outings; });
    w.settle();
    ASSERT_NE(w.node(kui::AccessRole::label, "Team 1"), nullptr);
    ASSERT_NE(w.node(kui::AccessRole::label, "No outings match these filters."), nullptr);
    choose("Switch team", "team 3");
    ASSERT_EQ(channel->of<LoadTeamResources>().size(), 1u);
    EXPECT_EQ(channel->of<LoadTeamResources>()[0]->team_id, "team-3");
    EXPECT_EQ(state().team_in_view(), "team-3");
    EXPECT_NE(w.node(kui::AccessRole::label, "Team 3"), nullptr) << "the chosen team is named";
    EXPECT_NE(w.node(kui::AccessRole::label, "Loading team resources\u2026"), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::label, "No outings match these filters."), nullptr)
        << "the earlier team's content is withheld while the switch loads";

    // The account read for another team meanwhile is dropped; the answer to the switch ends it.
    CloudAccount account = *state().account;
    account.active_team_id = "team-1";
    change([&](OrsoltCloud& c) {
        EXPECT_FALSE(apply_session_event(c, SessionSignedIn{.account = account}));
    });
    EXPECT_EQ(state().switching_team_id, "team-3");
    account.active_team_id = "team-3";
    change([&](OrsoltCloud& c) {
        EXPECT_TRUE(apply_session_event(
            c, SessionSignedIn{.account = account, .restored = false, .requested_team = "team-3"}));
    });
    EXPECT_FALSE(state().switching_team_id);
    EXPECT_EQ(state().team_in_view(), "team-3");
}

// A failed command leaves the panel offline with the account kept: a team switch then goes on
// showing the local content, for there is no online content to withhold.
TEST_F(HeaderSelects, ASwitchWhileOfflineKeepsShowingTheLocalContent) {
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::outings;
        c.offline = true;
    });
    w.settle();
    ASSERT_NE(w.node(kui::AccessRole::label, "No outings are available offline."), nullptr);
    choose("Switch team", "team 3");
    ASSERT_EQ(state().switching_team_id, "team-3");
    EXPECT_NE(w.node(kui::AccessRole::label, "No outings are available offline."), nullptr);
}

TEST_F(HeaderSelects, ASelectorIsOfferedOnlyWithTwoChoicesOrMore) {
    sign_in(testing::teams(1), "team-1");
    change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
    show_events(1);
    EXPECT_NE(w.node(kui::AccessRole::label, "Team 1"), nullptr);
    EXPECT_EQ(selector("Switch team"), nullptr);
    EXPECT_EQ(selector("Switch current event"), nullptr);
    sign_in(testing::teams(2), "team-1");
    show_events(2);
    EXPECT_NE(selector("Switch team"), nullptr);
    EXPECT_NE(selector("Switch current event"), nullptr);
}

TEST_F(HeaderSelects, AnEventChosenInItsSelectorIsShownFromItsFirstDay) {
    change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
    show_events(3);
    change([](OrsoltCloud& c) { c.selected_schedule_day = "2026-12-01"; });
    choose("Switch current event", "round 2");
    EXPECT_EQ(state().chosen_current_event, "event-2");
    EXPECT_EQ(state().shown_current_event()->detail.id, "event-2");
    EXPECT_FALSE(state().selected_schedule_day);
}

// The event shown heads the tab with its card: team, name with its web link and the selector,
// dates with the time zone, track, and the day it is of the event.
TEST_F(HeaderSelects, TheShownEventsCardTellsItsTeamDatesTrackAndDay) {
    change([](OrsoltCloud& c) { c.tab = CloudTab::current_event; });
    show_events(2);
    const auto now = std::chrono::system_clock::now();
    const auto rfc3339 = [](std::chrono::system_clock::time_point t) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(text);
    };
    change([&](OrsoltCloud& c) {
        CurrentEventDetail& detail = c.current_events[0].detail;
        detail.organization_name = "Northern Racing";
        detail.starts_at = rfc3339(now - std::chrono::hours(30));
        detail.ends_at = rfc3339(now + std::chrono::hours(30));
        detail.track_timezone = "Europe/Brussels";
        detail.track_outlines = {{{50.43, 5.97}}, {{50.43, 5.97}, {50.44, 5.98}, {50.42, 5.99}}};
    });
    w.settle();
    for (const char* shown : {"Northern Racing", "Round 1", "Track not specified", "Day 2", "of 3"})
        EXPECT_NE(w.node(kui::AccessRole::label, shown), nullptr) << shown;
    bool zone_shown = false;
    for (const auto& node : w.window.access_nodes())
        zone_shown |= node.info.label.view().ends_with(" (Europe/Brussels)");
    EXPECT_TRUE(zone_shown) << "the track's time zone follows the dates";
    EXPECT_NE(w.button("Open event in Orsolt Cloud"), nullptr) << "the event's open-in-web button";
    EXPECT_NE(selector("Switch current event"), nullptr) << "the selector rides on the card";

    change([](OrsoltCloud& c) { c.current_events[0].detail.track_name = "Spa-Francorchamps"; });
    EXPECT_NE(w.node(kui::AccessRole::label, "Spa-Francorchamps"), nullptr);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_event_card.png"));
}

// A lap's and an outing's name open their page in the web app; a track definition has none.
TEST_F(HeaderSelects, LapAndOutingNamesLinkToTheWebAppAndTrackDefinitionsDoNot) {
    const auto links = [&] {
        std::size_t count = 0;
        for (const auto& node : w.window.access_nodes())
            count += node.info.role == kui::AccessRole::button &&
                     node.info.label == "Open in Orsolt Cloud";
        return count;
    };
    struct Case {
        CloudTab tab;
        ManagedResourceKind kind;
        std::size_t links;
    };
    for (const Case& c :
         {Case{CloudTab::laps, ManagedResourceKind::Lap, 1},
          Case{CloudTab::outings, ManagedResourceKind::Outing, 1},
          Case{CloudTab::track_definitions, ManagedResourceKind::TrackDefinition, 0}}) {
        change([&](OrsoltCloud& s) {
            s.tab = c.tab;
            s.loaded[static_cast<std::size_t>(c.tab)].rows = {
                CloudResourceRow{.kind = c.kind, .id = "r-1", .name = "Row", .cells = {"Row"}}};
        });
        w.settle();
        ASSERT_NE(w.node(kui::AccessRole::label, "Row"), nullptr);
        EXPECT_EQ(links(), c.links) << static_cast<int>(c.tab);
    }
}

}  // namespace
}  // namespace kelvanor::desk
