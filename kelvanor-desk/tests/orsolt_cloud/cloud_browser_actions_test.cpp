/*
 * Drives the cloud state through its methods, session events and dialog buttons, then checks the
 * state left behind and the requests posted to the fixture's channel. Tests mostly arrange fields
 * with `change`, act with `run` and read back with `state`. Posted requests add up over a test, so
 * a later count includes the earlier sends. Tables that share one fixture must undo what each row
 * leaves behind, while the reload table builds a new fixture for each row.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "browser_fixture.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

struct BrowserActionsTest : testing::BrowserFixture {};

TEST_F(BrowserActionsTest, SwitchingTeamResetsTheTeamsViewAndAsksForItsResources) {
    // Every field the switch should clear is given a value first, so an empty field afterwards is
    // the work of the switch and not a default.
    change([](OrsoltCloud& c) {
        c.live_devices.push_back({});
        c.discovery_running = true;
        c.discovery_started_at = std::chrono::steady_clock::now();
        c.chosen_current_event = "event-1";
        c.current_event_detail_choice = "detail";
        c.collections[2].track_filter_value = "name:Spa";
        c.collections_event_filter = "event-1";
    });
    int announced = 0;
    auto subscription = w.app.subscribe<CloudSessionChanged>(
        cloud,
        [&](const OrsoltCloudEntity&, const CloudSessionChanged&, kui::App&) { ++announced; });
    int redrawn = 0;
    auto watched = w.app.observe(cloud, [&](const auto&, kui::App&) { ++redrawn; });

    // "team-1" is already the active team, so this call must do nothing: no request, no new
    // generation, no announcement.
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.switch_team("team-1", cx); });
    EXPECT_TRUE(channel->posted.empty());
    EXPECT_EQ(state().discovery_generation, 0u);
    EXPECT_EQ(announced, 0);

    // Two switches with no reply in between. Each raises the generation, 0 to 2, and posts its own
    // request, while `switching_team_id` keeps just the later choice.
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.switch_team("team-2", cx); });
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.switch_team("team-3", cx); });
    EXPECT_EQ(state().discovery_generation, 2u);
    EXPECT_EQ(state().switching_team_id, "team-3");
    EXPECT_EQ(state().status_text, "Loading team resources\u2026");
    // The size counts bytes: 22 for the words and spaces, and 3 for the ellipsis in UTF-8.
    EXPECT_EQ(state().status_text->size(), 25u);
    EXPECT_TRUE(state().live_devices.empty());
    EXPECT_FALSE(state().discovery_running || state().discovery_started_at);
    EXPECT_FALSE(state().chosen_current_event || state().current_event_detail_choice);
    EXPECT_FALSE(state().collections[2].track_filter_value || state().collections_event_filter);
    ASSERT_EQ(channel->of<LoadTeamResources>().size(), 2u);
    EXPECT_EQ(channel->of<LoadTeamResources>()[1]->team_id, "team-3");
    // The two effective switches account for both redraws; the call for the team already in view
    // added none.
    EXPECT_EQ(redrawn, 2);
    EXPECT_EQ(announced, 0) << "the session goes on through a team switch";

    // Without a runtime the state still changes; nothing is sent.
    change([](OrsoltCloud& c) { c.runtime.reset(); });
    // The same call was ignored at the start of the test, but "team-3" is being switched to by
    // now, so "team-1" is a change again. The request count stays at 2.
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.switch_team("team-1", cx); });
    EXPECT_EQ(state().switching_team_id, "team-1");
    EXPECT_EQ(channel->posted.size(), 2u);
}

// Tags and drivers are one team's values: once the next team's resources arrive, a query for it
// must not filter by them, and neither may a later session's. A switch still loading keeps them.
TEST_F(BrowserActionsTest, TagAndDriverChoicesGoWithATeamSwitchAndWithTheSession) {
    // Puts each choice in all the places that hold it: the values used for filtering, the select's
    // own state and the options offered. Leaving one behind would show a choice that no longer
    // filters, or filter by one no longer shown. It is a lambda because the test needs the same
    // start twice.
    const auto choose = [this] {
        change([](OrsoltCloud& c) {
            for (std::size_t kind : {1u, 2u}) {
                c.collections[kind].extra_filter->chosen = {"wet"};
                c.collections[kind].extra_filter->state.chosen = {"wet"};
                c.collections[kind].extra_filter->options = {{.value = "wet", .label = "wet"}};
            }
            c.driver_chosen = std::vector<std::string>{"driver-1"};
            c.driver_choice.chosen = {"driver-1"};
            c.driver_options = {{.value = "driver-1", .label = "Ann"}};
            c.download_filters.user = "u-1";
            c.download_filters.team = "team-1";
        });
    };
    // The flag separates the two endings: a team switch must keep the user and team filters of the
    // downloads, while the end of the session must drop them too.
    const auto expect_forgotten = [this](bool download_filters_too) {
        for (auto kind : {CollectionKind::laps, CollectionKind::outings}) {
            const auto& extra = *state().collections[static_cast<std::size_t>(kind)].extra_filter;
            EXPECT_TRUE(extra.chosen.empty() && extra.state.chosen.empty() &&
                        extra.options.empty());
        }
        EXPECT_FALSE(state().driver_chosen);
        EXPECT_TRUE(state().driver_choice.chosen.empty() && state().driver_options.empty());
        EXPECT_EQ(state().download_filters.user.has_value(), !download_filters_too);
        EXPECT_EQ(state().download_filters.team.has_value(), !download_filters_too);
    };

    choose();
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.switch_team("team-2", cx); });
    // The switch has only been asked for here, so the old choices must still stand.
    EXPECT_EQ(state().driver_chosen, std::vector<std::string>{"driver-1"})
        << "kept while the new team's resources load";
    EXPECT_EQ(state().collections[2].extra_filter->chosen, std::vector<std::string>{"wet"});
    run([](OrsoltCloud& c, auto&) {
        // Starts from a copy of the current account and changes just the active team, so the event
        // stands for the same user arriving in the requested team.
        SessionSignedIn arrived{.account = *c.account, .requested_team = "team-2"};
        arrived.account.active_team_id = "team-2";
        apply_session_event(c, arrived);
    });
    expect_forgotten(false);
    // Checks the query built from the state as well as the fields, since the query is what would
    // carry a leftover tag or driver over to "team-2".
    const auto query = state().collection_query(CollectionKind::outings);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->team_id, "team-2");
    EXPECT_TRUE(query->tags.empty());
    EXPECT_FALSE(query->driver);

    // The first half emptied everything, so the choices must be made again before sign-out can be
    // seen to clear them.
    choose();
    run([](OrsoltCloud& c, auto&) { apply_session_event(c, SessionSignedOut{}); });
    expect_forgotten(true);
}

// The ticker looks for live devices again only while the Live Devices tab is shown in the open
// browser, no search runs, and the last one started at least 5 seconds ago.
TEST_F(BrowserActionsTest, TheTickerSearchesForLiveDevicesEveryFiveSecondsOnTheirTab) {
    // One reading of the clock serves both the start times and the check, so the ages are exact:
    // 5000 ms is due and 4900 ms is not, however slowly the test runs.
    const auto now = std::chrono::steady_clock::now();
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        bool open;
        CloudTab tab;
        bool running;
        std::optional<milliseconds> started_ago;
        bool due;
    };
    const Case cases[] = {
        {"never searched", true, CloudTab::live_devices, false, std::nullopt, true},
        {"5 s since the last start", true, CloudTab::live_devices, false, milliseconds(5000), true},
        {"4.9 s since the last start", true, CloudTab::live_devices, false, milliseconds(4900),
         false},
        {"a search runs", true, CloudTab::live_devices, true, milliseconds(60000), false},
        {"another tab", true, CloudTab::downloaded_content, false, std::nullopt, false},
        {"the browser closed", false, CloudTab::live_devices, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](OrsoltCloud& cloud) {
            cloud.panel_open = c.open;
            cloud.tab = c.tab;
            cloud.discovery_running = c.running;
            // The rows share one fixture, so without this a row that has no start time would
            // inherit the one from the row before.
            cloud.discovery_started_at.reset();
            if (c.started_ago)
                cloud.discovery_started_at = now - *c.started_ago;
        });
        EXPECT_EQ(state().live_discovery_due(now), c.due);
    }
}

// Each tick redraws the cloud state, the browser open or closed, searching or not.
TEST_F(BrowserActionsTest, EveryTickRedrawsTheCloudStateWhetherTheBrowserIsOpenOrNot) {
    int redrawn = 0;
    auto watched = w.app.observe(cloud, [&](const auto&, kui::App&) { ++redrawn; });
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        change([&](OrsoltCloud& c) {
            c.panel_open = open;
            c.tab = CloudTab::downloaded_content;
        });
        // Set to zero after the arrangement, so only redraws caused by the tick itself are
        // counted.
        redrawn = 0;
        run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.tick_live_discovery(cx); });
        EXPECT_EQ(redrawn, 1);
    }
}

// Closing the browser while a search runs ends it for the browser: its result is stale.
TEST_F(BrowserActionsTest, ClosingTheBrowserDropsTheRunningLiveDeviceSearch) {
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.set_panel_open(true, cx); });
    EXPECT_TRUE(state().panel_open);
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::live_devices;
        c.discovery_running = true;
    });
    // Read just before closing, so the check for one step up holds whatever opening the panel did
    // to the counter.
    const auto generation = state().discovery_generation;
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.set_panel_open(false, cx); });
    EXPECT_FALSE(state().panel_open);
    EXPECT_FALSE(state().discovery_running);
    EXPECT_EQ(state().discovery_generation, generation + 1);
}

// One cloud state per case.
struct Scene : testing::BrowserFixture {
    // GoogleTest declares this pure virtual, so an empty body is needed before a fixture can be
    // created as a plain local. An object made this way gets no SetUp or TearDown call; only
    // constructors and destructors do work for it.
    void TestBody() override {}
};

TEST(CloudReload, AsksForTheTeamInViewElseTheCachedScopesTeam) {
    struct Case {
        const char* name;
        std::function<void(testing::BrowserFixture&)> arrange;
        // The inner optional is the team id in the request. An inner empty value therefore means a
        // request was sent that names no team, which differs from no request at all.
        std::optional<std::optional<std::string>> asked;  // outer empty: nothing sent
    };
    const std::vector<Case> cases = {
        {"chosen team",
         [](auto& f) { f.change([](OrsoltCloud& c) { c.switching_team_id = "team-2"; }); },
         std::optional<std::string>("team-2")},
        {"active team", [](auto&) {}, std::optional<std::string>("team-1")},
        {"offline with a cached scope",
         [](auto& f) {
             f.go_offline();
             f.add_scope("team-7", "2025-05-03T10:00:00Z");
         },
         std::optional<std::string>("team-7")},
        {"offline without a cached scope", [](auto& f) { f.go_offline(); },
         std::optional<std::string>()},
        {"signed out",
         [](auto& f) {
             f.go_offline();
             f.add_scope("team-7", "2025-05-03T10:00:00Z");
             // This is the one difference from the row with a cached scope: while connecting,
             // "team-7" must not be used and the request names no team.
             f.change([](OrsoltCloud& c) { c.connecting = true; });
         },
         std::optional<std::string>()},
        {"no runtime", [](auto& f) { f.change([](OrsoltCloud& c) { c.runtime.reset(); }); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row gives an empty channel, so exactly one request can be expected
        // each time, and a runtime or account removed by one row cannot affect the next.
        Scene f;
        c.arrange(f);
        f.run([](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) { s.reload_team_resources(cx); });
        auto sent = f.channel->of<LoadTeamResources>();
        if (!c.asked) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->team_id, *c.asked);
        // Unlike a team switch, a reload puts up no loading text.
        EXPECT_FALSE(f.state().status_text);
    }
}

TEST_F(BrowserActionsTest, MoreCurrentEventsAsksForThePageShownWhenTheButtonWasDrawn) {
    EXPECT_FALSE(render_more_current_events_button(cloud, w.app));  // no next page
    change([](OrsoltCloud& c) {
        c.current_events_cursor = "page-2";
        c.current_events_query = {"team-1"};
        // A next page and its query are both present, so the reset flag alone must be what hides
        // the button.
        c.session_reset = true;
    });
    EXPECT_FALSE(render_more_current_events_button(cloud, w.app));
    change([](OrsoltCloud& c) { c.session_reset = false; });

    std::optional<DialogButton> button = render_more_current_events_button(cloud, w.app);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->id, "more-current-events");
    EXPECT_EQ(button->label, "More current events");
    EXPECT_FALSE(button->state_flag);
    // The cursor moves on after the button was made. The click must still send "page-2", so the
    // button has to carry its own copy of the cursor and not read the state when clicked.
    change([](OrsoltCloud& c) { c.current_events_cursor = "page-3"; });
    button->on_click({}, w.window, w.app);
    EXPECT_TRUE(state().loading_more);
    ASSERT_EQ(channel->of<LoadMoreCurrentEvents>().size(), 1u);
    EXPECT_EQ(channel->of<LoadMoreCurrentEvents>()[0]->cursor, "page-2");
    EXPECT_EQ(channel->of<LoadMoreCurrentEvents>()[0]->query.team_id, "team-1");
    // A button drawn while the page loads has its flag set; the one drawn before the click had
    // not.
    EXPECT_TRUE(render_more_current_events_button(cloud, w.app)->state_flag);

    change([](OrsoltCloud& c) {
        c.runtime.reset();
        c.loading_more = false;
    });
    // With no runtime there is nothing to answer, so the click must not mark a load as running.
    render_more_current_events_button(cloud, w.app)->on_click({}, w.window, w.app);
    EXPECT_FALSE(state().loading_more);
    // Going offline does not touch the cursor, so the missing account or the offline flag has to
    // be enough to remove the button.
    go_offline();
    EXPECT_FALSE(render_more_current_events_button(cloud, w.app));
}

TEST_F(BrowserActionsTest, FilesFromTheUploadMenuOpenTheirKindsConfirmation) {
    struct Case {
        std::uint8_t kind;
        const char* title;
        float width_px;  // a file's upload has room for its event, session and car choices
    };
    for (const Case& c : std::vector<Case>{{0, "Upload Track to Cloud", 420},
                                           {1, "Upload Lap to Cloud", 520},
                                           {2, "Upload Outing to Cloud", 520}}) {
        SCOPED_TRACE(c.title);
        run([&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
            s.confirm_file_upload(c.kind, "/data/run.kln", {"/data/run.mp4"}, "front", w.window,
                                  cx);
        });
        ASSERT_EQ(w.dialog_count(), 1u);
        EXPECT_EQ(w.dialog_title(), c.title);
        ASSERT_NE(w.dialog_panel(), nullptr);
        EXPECT_FLOAT_EQ(w.dialog_panel()->bounds.size.width, c.width_px);
        // Closes this row's dialog, or the next row would count two.
        orsolt::ui::close_top_dialog(w.window, w.app);
    }

    // The laps upload needs its second select chosen before it starts.
    run([&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
        s.confirm_file_upload(1, "/data/run.kln", {}, std::nullopt, w.window, cx);
    });
    // The click finds the button, but the dialog stays open and nothing is posted, because no
    // choice has been made in the second select.
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(channel->posted.empty());

    go_offline();
    // The refused upload left its dialog open. It has to go first, so that the count of 0 below
    // speaks for the offline attempt alone.
    orsolt::ui::close_top_dialog(w.window, w.app);
    run([&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
        s.confirm_file_upload(2, "/data/run.kln", {}, std::nullopt, w.window, cx);
    });
    EXPECT_EQ(w.dialog_count(), 0u);
}

// Brings the view to completion step by step, so each refusal has a single cause. The view needs a
// chosen team, a choice in its further select and a session counter equal to the one passed in.
TEST(LapsUpload, IsBuiltOnceItsSecondSelectIsChosen) {
    UploadView view;
    view.kind = upload_kind_laps;
    view.teams = testing::teams(2);
    view.team_select = team_select_for(view.teams, "team-2");
    // Adds one select with no options and nothing selected, which is the gap the first refusal
    // rests on.
    view.further_selects.resize(1);
    view.session_counter = 3;
    FilesUploadRequest request = FileUploadRequest{"/d.kln", {}, std::nullopt};
    EXPECT_FALSE(build_laps_upload(view, request, 3)) << "no track definition chosen";
    view.further_selects[0].options.push_back({.value = "lap-2", .label = "Lap 2"});
    view.further_selects[0].selected = 0;
    // The view is complete by now, so only the counters, 3 in the view against 4 passed in, can
    // refuse it.
    EXPECT_FALSE(build_laps_upload(view, request, 4)) << "another runtime session";
    auto upload = build_laps_upload(view, request, 3);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->team.id, "team-2");
    // The choice is passed on as the option's value, "lap-2", and not its label, "Lap 2".
    EXPECT_EQ(upload->choices, (std::vector<std::optional<std::string>>{"lap-2"}));
    // Everything else is still valid here, so the team alone makes the difference.
    view.team_select.selected.reset();
    EXPECT_FALSE(build_laps_upload(view, request, 3)) << "no team chosen";
}

TEST_F(BrowserActionsTest, ReloadAsksTheRuntimeForTheTeamsResources) {
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.reload_team_resources(cx); });
    ASSERT_EQ(channel->of<LoadTeamResources>().size(), 1u);
}

TEST_F(BrowserActionsTest, ClearResetsEveryDownloadedContentFilter) {
    // Gives a value to the filters and also to the type select, since the two are stored apart and
    // must both go back.
    change([](OrsoltCloud& c) {
        DownloadFilters& f = c.download_filters;
        f.user = "user-1";
        f.team = "team-1";
        f.type = 1;
        f.event = "event-1";
        f.search.text = "spa";
        f.imported_at.start = telemetry::CalendarDate{2025, 1, 1};
        f.types.options.push_back({.value = "1", .label = "Laps"});
        f.types.selected = 1;
    });
    run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.clear_download_filters(cx); });
    const DownloadFilters& f = state().download_filters;
    EXPECT_EQ(f.type, download_type_all);
    EXPECT_FALSE(f.event || f.user || f.team);
    EXPECT_TRUE(f.search.text.empty());
    EXPECT_EQ(f.search.placeholder, "Search downloaded content");
    EXPECT_FALSE(f.imported_at.start || f.imported_at.end);
    // The selects must return to their "All" entries as well, or they would show a choice the
    // cleared filters no longer apply.
    EXPECT_EQ(f.types.selected_option()->label, "All types");
    EXPECT_EQ(f.users.selected_option()->label, "All users");
}

TEST_F(BrowserActionsTest, ACloudMessageIsCentredInItsArea) {
    const char* message = "No devices are publishing live telemetry for this team.";
    orsolt::ui::Root::update(
        w.window, w.app,
        [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [message](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                    // A box of fixed size with an accessible name, so its bounds can be looked up
                    // after layout and compared with those of the message.
                    d.children.push_back(kui::into_any(kui::div()
                                                           .role(kui::AccessRole::group)
                                                           .aria_label("area")
                                                           .w(kui::px(400))
                                                           .h(kui::px(200))
                                                           .child(render_cloud_message(message))));
                    return d;
                },
                win, cx);
        });
    const kui::Window::AccessNode* text = w.node(kui::AccessRole::label, message);
    ASSERT_NE(text, nullptr);
    kui::Bounds message_bounds = text->bounds;
    kui::Bounds area = w.node(kui::AccessRole::group, "area")->bounds;
    auto centre = [](kui::Bounds b) {
        return kui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    };
    // One pixel of tolerance leaves room for rounding in the layout.
    EXPECT_NEAR(centre(message_bounds).x, centre(area).x, 1.0);
    EXPECT_NEAR(centre(message_bounds).y, centre(area).y, 1.0);
    // A label stretched over the whole area would share its centre without the text being centred,
    // so the message must also be narrower than the area.
    EXPECT_LT(message_bounds.size.width, area.size.width);
}

}  // namespace
}  // namespace kelvanor::desk
