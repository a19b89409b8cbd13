/*
 * Drives a cloud browser's state through its filters and checks which query it would send, which
 * query a choice makes it post, and what the drawn panel shows for it. Tests change the state
 * directly, run its operations with a context, or click and type in a drawn window, then read the
 * result back. The posted query is seen through last_queries, which keeps a value per collection
 * until a test resets it, so a step that must show a new load clears that slot first. Arrays
 * indexed by collection hold track definitions at 0, laps at 1 and outings at 2. Sign-ins and
 * pages from the cloud are imitated by handing runtime reports to the state.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "cloud_fixture.hpp"

#include "orsolt-api-client/resource_query.hpp"

#include "orsolt-ui/state/global_state.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Adds two probes to the shared fixture. One asks what a query would contain without sending it,
// the other whether an operation caused a query to be posted. A filter can pass the first and fail
// the second: a chosen driver is in the next query but does not start one.
struct CollectionFilters : testing::CloudFixture {
    // The query pairs the collection would send now; empty while none can be built.
    Pairs wire(CollectionKind kind) {
        // No query can be built without an account, for example, and that comes back as an empty
        // optional. It is turned into an empty list here, so a comparison with expected pairs
        // fails plainly instead of reading a missing value.
        const auto asked = state().collection_query(kind);
        if (!asked) {
            return {};
        }
        // A vector rather than a map, because the order of the pairs is compared and a key may
        // repeat: two chosen tags give two "tag" pairs.
        Pairs out;
        for (auto& pair : orsolt::api::ResourceQuery::to_query_pairs(resource_query_of(*asked))) {
            out.emplace_back(pair.first, pair.second);
        }
        return out;
    }
    // Whether the last operation posted a new first-page query for the collection.
    template <class F>
    bool reloads(CollectionKind kind, F&& operation) {
        // The slot keeps the query of whatever ran before, so without this reset an operation that
        // posts nothing would still seem to have reloaded.
        change([&](OrsoltCloud& c) { c.last_queries[static_cast<std::size_t>(kind)].reset(); });
        run(operation);
        // This tells that at least one query was posted, not how many, and leaves it in the slot
        // so the caller can go on to check its fields.
        return state().last_queries[static_cast<std::size_t>(kind)].has_value();
    }
};

// Looks at keys only, so a pair with an empty value still counts as present. That makes a false
// result a proof that the filter was left out altogether.
bool has(const Pairs& pairs, const std::string& key) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
}

// Comparing the whole list shows that unset filters leave no empty pairs behind, and fixes the
// order of the pairs as well. Laps sort by recordedAt, while outings, tested below, sort by
// startTimestamp.
TEST_F(CollectionFilters, AFirstLoadOfLapsSendsOnlyTheTeamThePageSizeAndTheSort) {
    EXPECT_EQ(wire(CollectionKind::laps), (Pairs{{"limit", "100"},
                                                 {"organizationId", "team-1"},
                                                 {"sort", "recordedAt"},
                                                 {"order", "desc"}}));
}

TEST_F(CollectionFilters, EachCollectionSendsOnlyTheFiltersItHas) {
    change([](OrsoltCloud& c) {
        for (auto& browse : c.collections) {
            // The blanks around the word must not reach the cloud: this text is expected as q=Spa
            // in the outings query below.
            browse.search.text = " \t Spa \n";
            browse.track_filter_value = "track-9";
            // Not every collection has a tags filter or a date range, so both are optional and
            // have to be tested before they are filled in.
            if (browse.extra_filter) {
                browse.extra_filter->chosen = {"wet", "race"};
            }
            if (browse.date_range) {
                browse.date_range->start = telemetry::CalendarDate{2025, 3, 5};
            }
        }
        // The event and the driver belong to the cloud state as a whole and not to one collection.
        // They are set once here, and the checks below make sure that they do not leak into the
        // queries for laps and tracks.
        c.collections_event_filter = "event-1";
        // Two drivers are held but the query takes one: the expected pairs have driver=Ann and
        // nothing for Bo.
        c.driver_chosen = std::vector<std::string>{"Ann", "Bo"};
    });
    // The first day, 2025-03-05, becomes its opening instant in UTC. No last day is set, so there
    // is no "to" pair. The tags go out in the order chosen, wet before race.
    EXPECT_EQ(wire(CollectionKind::outings), (Pairs{{"limit", "100"},
                                                    {"q", "Spa"},
                                                    {"tag", "wet"},
                                                    {"tag", "race"},
                                                    {"trackId", "track-9"},
                                                    {"eventId", "event-1"},
                                                    {"driver", "Ann"},
                                                    {"organizationId", "team-1"},
                                                    {"from", "2025-03-05T00:00:00.000Z"},
                                                    {"sort", "startTimestamp"},
                                                    {"order", "desc"}}));
    const Pairs laps = wire(CollectionKind::laps);
    EXPECT_TRUE(has(laps, "tag") && has(laps, "from") && !has(laps, "to"));
    EXPECT_FALSE(has(laps, "eventId") || has(laps, "driver"));
    // Track definitions were given the same state as the others, so a key missing here was dropped
    // by the collection itself and not merely left unset.
    const Pairs tracks = wire(CollectionKind::track_definitions);
    for (const char* key : {"tag", "from", "to", "eventId", "driver"}) {
        EXPECT_FALSE(has(tracks, key)) << key;
    }
    EXPECT_TRUE(has(tracks, "trackId"));

    change([](OrsoltCloud& c) {
        // A search of blanks alone has nothing left after trimming and must count as no search,
        // not as a search for an empty text.
        c.collections[1].search.text = "   ";
        c.collections[1].date_range->start.reset();
        // The last day is included whole: 2025-03-05 as the end is sent as 23:59:59.999 of that
        // day. Sending its midnight would lose everything recorded during the day.
        c.collections[1].date_range->end = telemetry::CalendarDate{2025, 3, 5};
    });
    const Pairs only_end = wire(CollectionKind::laps);
    EXPECT_FALSE(has(only_end, "q") || has(only_end, "from"));
    EXPECT_EQ(std::count(only_end.begin(), only_end.end(),
                         std::pair<std::string, std::string>{"to", "2025-03-05T23:59:59.999Z"}),
              1);
}

// A track, a tag list or an event posts a query as soon as it is chosen. A driver is only stored,
// and goes out with the next query that something else starts.
TEST_F(CollectionFilters, TracksTagsAndEventsReloadButTheDriverWaitsForTheNextLoad) {
    const auto outings = CollectionKind::outings;
    EXPECT_TRUE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.choose_collection_track(CollectionKind::outings, "track-1", cx);
    }));
    // The query checked is the one left in the slot by the preceding reloads call, so these checks
    // have to stay directly after it.
    EXPECT_EQ(state().last_queries[2]->track_id, "track-1");
    EXPECT_EQ(state().status_text, "Filtering outings\u2026");
    EXPECT_TRUE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.choose_collection_track(CollectionKind::outings, "", cx);
    }));
    EXPECT_FALSE(state().last_queries[2]->track_id) << "an empty value is all tracks";

    EXPECT_TRUE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.choose_collection_tags(CollectionKind::outings, {"a", "b"}, cx);
    }));
    // Choosing the list already held must not cost a request. The comparison minds the order, so
    // {"b", "a"} after {"a", "b"} counts as a change and reloads.
    EXPECT_FALSE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.choose_collection_tags(CollectionKind::outings, {"a", "b"}, cx);
    })) << "the same tags in the same order";
    EXPECT_TRUE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.choose_collection_tags(CollectionKind::outings, {"b", "a"}, cx);
    }));

    EXPECT_FALSE(
        reloads(outings, [](OrsoltCloud& c, auto& cx) { c.choose_outing_driver({"Ann"}, cx); }));
    // Nothing about the filters changes in this step. The load comes from applying them, and it
    // picks up the driver stored by the step before.
    EXPECT_TRUE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.apply_filters(CollectionKind::outings, false, cx);
    }));
    EXPECT_EQ(state().last_queries[2]->driver, "Ann");
    EXPECT_FALSE(reloads(outings, [](OrsoltCloud& c, auto& cx) {
        c.apply_filters(CollectionKind::outings, true, cx);
    })) << "local rows are filtered where they are drawn";

    EXPECT_TRUE(
        reloads(outings, [](OrsoltCloud& c, auto& cx) { c.choose_outing_event("event-2", cx); }));
    EXPECT_EQ(state().last_queries[2]->event_id, "event-2");
}

// Signed in, the Outings tab's event is picked from the cloud's pages of the team's events: a
// new listing of the team's first events keeps an event picked from a later page; a team switch
// forgets it.
TEST_F(CollectionFilters, AnEventPickedForTheOutingsStaysUntilTheTeamChanges) {
    // Reports a sign-in for the account already held, with the given ids as its first page of
    // events. The account is the same, so the team in view does not change and only the listing is
    // new.
    const auto listing = [&](std::vector<std::string> ids) {
        SessionSignedIn signed_in{.account = state().account.value()};
        for (const std::string& id : ids) {
            catalog::EventSummary event;
            event.id = id;
            event.name = "Event " + id;
            signed_in.team_events.items.push_back(std::move(event));
        }
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(
                c, SessionReport{.sign_in = 1, .event = CloudSessionEvent(std::move(signed_in))},
                cx);
        });
    };
    EXPECT_TRUE(reloads(CollectionKind::outings,
                        [](OrsoltCloud& c, auto& cx) { c.choose_outing_event("e-60", cx); }));
    EXPECT_EQ(state().last_queries[2]->event_id, "e-60");
    // The new listing has e-1 and e-2 but not e-60. Dropping a choice because it is absent from
    // the first page would silently undo the person's filter.
    listing({"e-1", "e-2"});
    EXPECT_EQ(state().collections_event_filter, "e-60") << "picked from a later page";

    run([](OrsoltCloud& c, auto& cx) { c.switch_team("team-2", cx); });
    EXPECT_FALSE(state().collections_event_filter);
}

// Every choice of the Outings filters, made as the person makes them.
void choose_every_outing_filter(testing::CloudFixture& f) {
    // The values chosen here, track-1, wet, e-7 and Ann, are compared literally by the tests that
    // call this, so a change has to be made in both places.
    f.run([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.choose_collection_track(CollectionKind::outings, "track-1", cx);
        c.choose_collection_tags(CollectionKind::outings, {"wet"}, cx);
        c.choose_outing_event("e-7", cx);
        c.choose_outing_driver({"Ann"}, cx);
    });
}

// The event is taken by value and moved into the report, so a caller that still needs something
// from it has to read it before the call.
void report_session(testing::CloudFixture& f, CloudSessionEvent event) {
    f.run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        apply_runtime_report(c, SessionReport{.sign_in = 1, .event = std::move(event)}, cx);
    });
}

// A session that ends keeps the tracks and the event chosen, for the next session of the team;
// the tags and the driver were chosen among the ended session's values and go.
TEST_F(CollectionFilters, ASessionEndKeepsTheTrackAndEventChosenButNotTheTagsOrDriver) {
    for (CloudSessionEvent ended :
         {CloudSessionEvent(SessionSignedOut{}), CloudSessionEvent(SessionExpired{}),
          CloudSessionEvent(SessionUnreadable{"unreadable"})}) {
        // The pass before this one ended the session and cleared some of the choices, so each pass
        // signs in and chooses afresh. Otherwise the later endings would be tested on a state
        // already emptied.
        sign_in(testing::teams(2), "team-1");
        choose_every_outing_filter(*this);
        // Names the kind of ending in a failure message, since the same four checks run for a
        // sign-out, an expiry and an unreadable session.
        const std::size_t index = ended.index();
        report_session(*this, std::move(ended));
        const auto& outings = state().collections[2];
        EXPECT_EQ(outings.track_filter_value, "track-1") << index;
        EXPECT_EQ(state().collections_event_filter, "e-7") << index;
        EXPECT_TRUE(outings.extra_filter->chosen.empty()) << index;
        EXPECT_FALSE(state().driver_chosen) << index;
    }
}

// The account read again for the same team keeps every choice and the rows shown until its first
// pages come; read for another team (its team left the account), the choices and rows go.
TEST_F(CollectionFilters, AReadOfTheTeamKeepsChoicesAndRowsAndAnotherTeamForgetsThem) {
    choose_every_outing_filter(*this);
    // The row and the three marks are written directly to stand for collections that have already
    // loaded. With the marks all true, finding them false after the report shows that the report
    // cleared them.
    change([](OrsoltCloud& c) {
        c.loaded[2].rows = {CloudResourceRow{.kind = ManagedResourceKind::Outing,
                                             .id = "outing-1",
                                             .name = "Morning",
                                             .cells = {"Morning"}}};
        c.first_page_asked = {true, true, true};
    });
    report_session(*this, SessionSignedIn{.account = state().account.value()});
    // This reference is read again after the second report below, so the checks there see the new
    // values only as long as the collection is updated in place.
    const auto& outings = state().collections[2];
    EXPECT_EQ(outings.track_filter_value, "track-1");
    EXPECT_EQ(outings.extra_filter->chosen, std::vector<std::string>{"wet"});
    EXPECT_EQ(state().collections_event_filter, "e-7");
    EXPECT_EQ(state().driver_chosen, std::vector<std::string>{"Ann"});
    ASSERT_EQ(state().loaded[2].rows.size(), 1u) << "shown until the first page replaces them";
    EXPECT_EQ(state().first_page_asked, (std::array<bool, collection_count>{}))
        << "each collection loads its first page again when shown";

    // The first team is removed and the next one made active, which needs an account with at least
    // two teams: with one, front() would be called on an empty list.
    CloudAccount other = state().account.value();
    other.teams.erase(other.teams.begin());
    other.active_team_id = other.teams.front().id;
    report_session(*this, SessionSignedIn{.account = std::move(other)});
    EXPECT_FALSE(outings.track_filter_value);
    EXPECT_TRUE(outings.extra_filter->chosen.empty());
    EXPECT_FALSE(state().collections_event_filter);
    EXPECT_FALSE(state().driver_chosen);
    EXPECT_TRUE(state().loaded[2].rows.empty()) << "the rows were another team's";
}

TEST_F(CollectionFilters, ClearResetsEveryFilterOfTheCollectionAndReloadsOnce) {
    // The search text and the last day are written directly and the rest goes through the choosing
    // operations, so every filter checked below has something to lose.
    run([](OrsoltCloud& c, auto& cx) {
        c.collections[2].search.text = "Spa";
        c.collections[2].date_range->end = telemetry::CalendarDate{2025, 1, 1};
        c.choose_collection_track(CollectionKind::outings, "track-1", cx);
        c.choose_collection_tags(CollectionKind::outings, {"wet"}, cx);
        c.choose_outing_event("event-1", cx);
        c.choose_outing_driver({"Ann"}, cx);
    });
    EXPECT_TRUE(reloads(CollectionKind::outings, [](OrsoltCloud& c, auto& cx) {
        c.clear_collection_filters(CollectionKind::outings, cx);
    }));
    // The cleared filters are looked for in the query itself and not just in the state, since a
    // reload started before the clearing was finished would still carry old values.
    const CollectionQuery& cleared = *state().last_queries[2];
    EXPECT_FALSE(cleared.search || cleared.track_id || cleared.event_id || cleared.driver ||
                 cleared.to);
    EXPECT_TRUE(cleared.tags.empty());
    // The event select must follow the filter back to its option with an empty value, the one that
    // stands for no event. Otherwise it would go on showing event-1 while the query ignores it.
    EXPECT_FALSE(state().collections_event_select.selected_option()->value.size());
}

TEST_F(CollectionFilters, SignedOutNothingIsBuiltAndTheStatusStays) {
    // Without an account there is no team to ask for. Applying must then leave the status line
    // alone too: a "Filtering" message would never be answered by a page.
    change([](OrsoltCloud& c) {
        c.account.reset();
        c.status_text = "Signed out";
    });
    EXPECT_FALSE(reloads(CollectionKind::laps, [](OrsoltCloud& c, auto& cx) {
        c.apply_filters(CollectionKind::laps, false, cx);
    }));
    EXPECT_EQ(state().status_text, "Signed out");
}

// The cloud panel drawn in a dialog of the window, as the browser sheet holds it.
void open_panel(testing::CloudFixture& f) {
    // Goes through the window's root because dialogs are opened there. The panel is only drawn by
    // this: the cloud state is not told that its browser is open, which matters to the tests of
    // first loads.
    orsolt::ui::Root::update(
        f.w.window, f.w.app,
        [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            // The builder holds the fixture by reference and renders the live cloud entity, so it
            // must not run after the fixture is gone.
            root.open_dialog(
                [&f](orsolt::ui::Dialog d, kui::Window& dw, kui::App& a) {
                    d.width_value = kui::px(960);  // the whole filter row on one line
                    d.children.push_back(
                        kui::into_any(kui::div()
                                          .w(kui::px(900))
                                          .h(kui::px(600))
                                          .child(render_cloud_panel(f.cloud, dw, a))));
                    return d;
                },
                win, cx);
        });
}

TEST_F(CollectionFilters, TheDrawnApplyOfTheOutingsTabLoadsWithTheFiltersAsTheyAre) {
    // The filters are written into the state before anything is drawn, without the operations that
    // choose them. The click on Apply therefore has to read them from the state when it builds the
    // query.
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::outings;
        c.collections[2].search.text = "Spa";
        c.driver_chosen = std::vector<std::string>{"Ann"};
    });
    open_panel(*this);
    ASSERT_TRUE(w.click("Apply"));
    ASSERT_TRUE(state().last_queries[2]);
    EXPECT_EQ(state().last_queries[2]->search, "Spa");
    EXPECT_EQ(state().last_queries[2]->driver, "Ann");
    EXPECT_NE(w.button("Clear"), nullptr);
}

TEST_F(CollectionFilters, TypingInTheSearchAsksForNothingAndEnterAsksForTheTypedText) {
    change([](OrsoltCloud& c) { c.tab = CloudTab::outings; });
    open_panel(*this);
    w.settle();
    // The search box is taken to be the first text input among the access nodes. Its centre is
    // copied out, so the loop's node is no longer needed when the click comes.
    std::optional<kui::Point> search;
    for (const auto& node : w.window.access_nodes()) {
        if (node.info.role == kui::AccessRole::text_input) {
            search = node.bounds.center();
            break;
        }
    }
    ASSERT_TRUE(search);
    w.click_at(*search);
    // Reset after the click that gives the box its focus, so that a query found later can only
    // come from the keys.
    change([](OrsoltCloud& c) { c.last_queries[2].reset(); });
    // The trailing space is typed on purpose: the box keeps "spa " exactly as entered, while the
    // query sent on Enter has it trimmed to "spa".
    for (const char* key : {"s", "p", "a", "space"}) {
        w.key(key);
    }
    w.settle();
    EXPECT_FALSE(state().last_queries[2]) << "typing alone loads nothing";
    EXPECT_EQ(state().collections[2].search.text, "spa ");

    w.key("enter");
    w.settle();
    ASSERT_TRUE(state().last_queries[2]);
    EXPECT_EQ(state().last_queries[2]->search, "spa");

    // Enter again with the same text asks again: the person asked for a fresh page.
    EXPECT_TRUE(reloads(CollectionKind::outings, [](OrsoltCloud& c, auto& cx) {
        // Unlike a repeated tag list, a repeated search is not skipped, so the text passed here is
        // exactly the one already asked for.
        c.search_collection(CollectionKind::outings, "spa ", cx);
    }));
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Awkward on purpose: the tracks are out of label order and one tag is empty, so the tests can see
// the sorting and the dropping of blanks. Spa has the value t1 and Zolder t2, which later tests
// rely on.
CollectionFilterChoices offered_choices(std::string team) {
    return {.team_id = std::move(team),
            .tracks = {{.value = "t2", .label = "Zolder"}, {.value = "t1", .label = "Spa"}},
            .tags = {"wet", "", "dry"},
            .drivers = {{.value = "d1", .label = "Ann"}}};
}

TEST_F(CollectionFilters, TheCloudsChoicesBecomeTheFilterOptionsOfTheTeamInView) {
    change([](OrsoltCloud& c) {
        // t9 is not among the tracks offered below, while wet is among the tags, so one choice
        // loses its option and the other keeps it.
        c.collections[2].track_filter_value = "t9";
        c.collections[2].extra_filter->chosen = {"wet"};
        c.take_filter_choices(CollectionKind::outings, offered_choices("team-2"));
    });
    // The single option is the standing "All tracks" entry. Choices for a team other than the one
    // in view must add nothing to it.
    EXPECT_EQ(state().collections[2].track_select.options.size(), 1U) << "another team's choices";

    change([](OrsoltCloud& c) {
        c.take_filter_choices(CollectionKind::outings, offered_choices("team-1"));
    });
    const auto labels = [](const std::vector<CloudSelectOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options)
            out.push_back(o.label);
        return out;
    };
    const CollectionBrowseState& outings = state().collections[2];
    // "All tracks" stays at the top and only the tracks after it are sorted by label, which turns
    // the offered Zolder, Spa into Spa, Zolder. The tags and drivers checked below have no such
    // leading entry.
    EXPECT_EQ(labels(outings.track_select.options),
              (std::vector<std::string>{"All tracks", "Spa", "Zolder"}));
    EXPECT_FALSE(outings.track_select.selected) << "a chosen track no longer offered";
    EXPECT_EQ(labels(outings.extra_filter->state.options),
              (std::vector<std::string>{"dry", "wet"}));
    EXPECT_EQ(outings.extra_filter->state.chosen, std::vector<std::string>{"wet"});
    EXPECT_EQ(labels(state().driver_choice.options), std::vector<std::string>{"Ann"});
}

// The cloud's tags that differ only in letter case are one option, the first seen, and a driver
// it names twice is offered once, under the avatar of their name.
TEST_F(CollectionFilters, TheCloudsRepeatedTagsAndDriversAreOfferedOnce) {
    change([](OrsoltCloud& c) {
        CollectionFilterChoices choices = offered_choices("team-1");
        choices.tags = {"Wet", "wet", "WET", ""};
        // Both entries have the value d1, and it is the value that decides whether they are the
        // same driver. The first label wins, so Ann is offered and "Ann B." is not.
        choices.drivers = {{.value = "d1", .label = "Ann"}, {.value = "d1", .label = "Ann B."}};
        c.take_filter_choices(CollectionKind::outings, std::move(choices));
    });
    const CollectionBrowseState& outings = state().collections[2];
    ASSERT_EQ(outings.extra_filter->options.size(), 1U);
    EXPECT_EQ(outings.extra_filter->options[0].label, "Wet");
    ASSERT_EQ(state().driver_options.size(), 1U);
    EXPECT_EQ(state().driver_options[0].label, "Ann");
    ASSERT_TRUE(state().driver_options[0].avatar);
    EXPECT_EQ(state().driver_options[0].avatar->text, "Ann");
    EXPECT_FALSE(state().driver_options[0].avatar->image_url);
}

// A next page of current events is taken only for the cursor the list holds: a page for a cursor it
// has moved past, or of another team, is dropped, and either way the list no longer waits.
TEST_F(CollectionFilters, ANextPageOfCurrentEventsIsTakenOnlyForTheCursorTheListHolds) {
    // The parameter answers is the cursor the page was asked with. The page always names page-9 as
    // the next one, so the list's cursor moving from page-3 to page-9 is the sign that it was
    // taken.
    const auto page = [&](std::string team, std::string answers, std::string id) {
        EventsLoaded loaded{.team_id = std::move(team),
                            .page = {},
                            .from = std::nullopt,
                            .cursor = std::move(answers)};
        catalog::EventSummary event;
        event.id = std::move(id);
        loaded.page.items.push_back(std::move(event));
        loaded.page.next_cursor = "page-9";
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            // Set before every report, so that finding it false afterwards shows the report ended
            // the wait, even when its page was dropped.
            c.loading_more = true;
            apply_runtime_report(
                c, SessionReport{.sign_in = 1, .event = CatalogEvent(std::move(loaded))}, cx);
        });
    };
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& event : state().current_events)
            out.push_back(event.detail.id);
        return out;
    };
    change([](OrsoltCloud& c) { c.current_events_cursor = "page-3"; });
    const auto before = ids();
    // The list holds page-3, so an answer to page-2 is late: taking it would add events out of
    // turn and set the cursor from the wrong page. The next call has the right cursor but the
    // wrong team, and only the third matches in both.
    page("team-1", "page-2", "stale");
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(state().current_events_cursor, "page-3");
    EXPECT_FALSE(state().loading_more);
    page("team-2", "page-3", "other-team");
    EXPECT_EQ(ids(), before);
    EXPECT_FALSE(state().loading_more);
    page("team-1", "page-3", "next");
    ASSERT_FALSE(state().current_events.empty());
    EXPECT_EQ(state().current_events.back().detail.id, "next");
    EXPECT_EQ(state().current_events_cursor, "page-9");
}

// A page of the team in view frees the status line, whatever it said; another team's page
// leaves it.
TEST_F(CollectionFilters, APageOfTheTeamInViewClearsTheStatusLine) {
    // The page reported has no rows, so what frees the status line is that a page of the team
    // arrived, not that it brought anything.
    const auto load = [&](std::string team, bool fresh) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(
                c,
                SessionReport{
                    .sign_in = 1,
                    .event = CatalogEvent(CollectionLoaded{
                        .list = {.kind = CollectionKind::laps,
                                 .page = orsolt::api::ResourcePage<orsolt::api::LapSummary>{}},
                        .organization_id = std::move(team),
                        .fresh = fresh})},
                cx);
        });
    };
    for (const bool fresh : {true, false}) {
        // Written again on each pass, because the team-1 page at the end of the pass before has
        // cleared it.
        change([](OrsoltCloud& c) { c.status_text = "Choose the laps to add to Orsolt Cloud."; });
        load("team-2", fresh);
        EXPECT_EQ(state().status_text, "Choose the laps to add to Orsolt Cloud.") << fresh;
        load("team-1", fresh);
        EXPECT_FALSE(state().status_text) << fresh;
    }
    // While a switch loads no team's page is current, neither the team left nor the one asked
    // for (a page of it may be one asked for before a switch away and back).
    change([](OrsoltCloud& c) {
        // The switch is set directly and not started through switch_team, so it stays pending
        // through both loads. In that state team-1 is still the account's team and team-2 the one
        // asked for, and a page of either must leave the text.
        c.switching_team_id = "team-2";
        c.status_text = "Loading team resources\u2026";
    });
    for (const char* team : {"team-1", "team-2"}) {
        load(team, true);
        EXPECT_EQ(state().status_text, "Loading team resources\u2026") << team;
    }
}

// The tags and drivers of loaded laps and outings join the filters' options: a tag once however
// cased, a driver by user id (by name without one), a blank name left out; another team's page
// offers nothing.
TEST_F(CollectionFilters, LoadedLapsAndOutingsOfferTheirTagsAndDrivers) {
    // The page parameter can hold laps or outings, so one helper serves both. It is taken by
    // value, which lets the same outings be loaded first for team-2 and then for team-1.
    const auto load = [&](std::string team, CollectionPage page, CollectionKind kind) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c,
                                 SessionReport{.sign_in = 1,
                                               .event = CatalogEvent(CollectionLoaded{
                                                   .list = {.kind = kind, .page = std::move(page)},
                                                   .organization_id = std::move(team),
                                                   .fresh = true})},
                                 cx);
        });
    };
    const auto labels = [](const std::vector<CloudSelectOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options)
            out.push_back(o.label);
        return out;
    };
    orsolt::api::ResourcePage<orsolt::api::OutingSummary> outings;
    orsolt::api::OutingSummary first;
    first.id = "o-1";
    first.tags = {"wet", "Quali", ""};
    // One driver for each case: an id with a padded name, a name without an id, and an id whose
    // name is blank.
    first.drivers = {{.user_id = "u-1", .display_name = "  Ann "},
                     {.user_id = std::nullopt, .display_name = "Bo"},
                     {.user_id = "u-3", .display_name = "   "}};
    // Starts as a copy of the first outing, so the tags and drivers are replaced below. WET should
    // fold into wet, and "Ann B." into the driver already known as u-1.
    orsolt::api::OutingSummary second = first;
    second.id = "o-2";
    second.tags = {"WET", "dry"};
    second.drivers = {{.user_id = "u-1", .display_name = "Ann B."}};
    outings.items = {first, second};

    load("team-2", outings, CollectionKind::outings);
    EXPECT_TRUE(state().driver_options.empty()) << "another team's page";

    load("team-1", outings, CollectionKind::outings);
    // The sorting ignores letter case too: in plain byte order the capital Q would put Quali
    // before dry.
    EXPECT_EQ(labels(state().collections[2].extra_filter->state.options),
              (std::vector<std::string>{"dry", "Quali", "wet"}));
    // Four distinct entries shrink to two. "Ann B." repeats u-1 and u-3 has nothing to show, which
    // leaves Ann, trimmed of her blanks, and Bo, whose name also serves as his value.
    ASSERT_EQ(state().driver_options.size(), 2u);
    EXPECT_EQ(state().driver_options[0].value, "u-1");
    EXPECT_EQ(state().driver_options[0].label, "Ann");
    ASSERT_TRUE(state().driver_options[0].avatar);
    EXPECT_EQ(state().driver_options[0].avatar->text, "Ann");
    EXPECT_EQ(state().driver_options[1].value, "Bo");
    EXPECT_EQ(labels(state().driver_choice.options), (std::vector<std::string>{"Ann", "Bo"}));

    // The lap page has a tag no outing has. Finding it alone in the laps filter shows that the
    // tags of one collection do not spill into the options of another.
    orsolt::api::ResourcePage<orsolt::api::LapSummary> laps;
    orsolt::api::LapSummary lap;
    lap.id = "l-1";
    lap.tags = {"pb"};
    laps.items = {lap};
    load("team-1", laps, CollectionKind::laps);
    EXPECT_EQ(labels(state().collections[1].extra_filter->state.options),
              std::vector<std::string>{"pb"});
}

// Before the cloud offers track choices, the drawn panel's track filters offer the track names of
// what is loaded for the team: one option per name however spaced or cased, labelled as first
// met, blank names passed over. Once the cloud's choices came for a tab, they stay.
TEST_F(CollectionFilters, WithoutTheCloudsChoicesTheTrackFilterOffersTheLoadedTrackNames) {
    const auto labels = [](const CloudSelect& select) {
        std::vector<std::string> out;
        for (const auto& o : select.options)
            out.push_back(o.label);
        return out;
    };
    const auto row = [](ManagedResourceKind kind, std::optional<std::string> track) {
        CloudResourceRow made;
        made.kind = kind;
        made.track_name = std::move(track);
        return made;
    };
    change([&](OrsoltCloud& c) {
        c.tab = CloudTab::laps;
        // The padded name with two inner spaces is the same track as the "spa francorchamps" among
        // the definitions below. The event is met first, so its spelling becomes the label, and
        // the event without a track adds nothing.
        catalog::EventSummary with_track;
        with_track.track = catalog::TrackRef{.name = " Spa  Francorchamps "};
        c.team_events = {catalog::EventSummary{}, with_track};
        c.loaded[0].rows = {row(ManagedResourceKind::TrackDefinition, "Zolder"),
                            row(ManagedResourceKind::TrackDefinition, "spa francorchamps")};
        c.loaded[1].rows = {row(ManagedResourceKind::Lap, std::nullopt),
                            row(ManagedResourceKind::Lap, "  "),
                            row(ManagedResourceKind::Lap, "Assen")};
        c.loaded[2].rows = {row(ManagedResourceKind::Outing, "Monza")};
        // Chosen before any option exists. The value is matched against the names gathered when
        // the panel is drawn, where Zolder becomes "name:zolder".
        c.collections[1].track_filter_value = "name:zolder";
    });
    open_panel(*this);
    w.settle();
    const auto& laps = state().collections[1].track_select;
    // The names come from three places: Assen from a lap row, Spa from the event and Zolder from
    // the track definitions. Monza is missing, as it is known only from an outing.
    EXPECT_EQ(labels(laps),
              (std::vector<std::string>{"All tracks", "Assen", "Spa  Francorchamps", "Zolder"}));
    // The value is the name in lower case with its runs of spaces made one, after the prefix
    // "name:". The label keeps the inner double space and loses just the blanks at its ends.
    EXPECT_EQ(laps.options[2].value, "name:spa francorchamps");
    ASSERT_TRUE(laps.selected);
    EXPECT_EQ(laps.options[*laps.selected].label, "Zolder") << "the chosen name stays chosen";
    EXPECT_EQ(labels(state().collections[0].track_select), labels(laps));
    // Outings offer the tracks of loaded outings alone: neither the event's Spa nor the names from
    // laps and definitions appear here.
    EXPECT_EQ(labels(state().collections[2].track_select),
              (std::vector<std::string>{"All tracks", "Monza"}));

    run([](OrsoltCloud& c, auto& cx) {
        c.take_filter_choices(CollectionKind::laps, offered_choices("team-1"));
        // A new track name turns up in the lap rows after the cloud's choices came for laps. The
        // laps filter must ignore it, while the track definitions filter, which has had no such
        // choices, must still pick it up.
        c.loaded[1].rows.front().track_name = "Zandvoort";
        cx.notify();
    });
    w.settle();
    EXPECT_EQ(labels(state().collections[1].track_select),
              (std::vector<std::string>{"All tracks", "Spa", "Zolder"}));
    EXPECT_EQ(labels(state().collections[0].track_select),
              (std::vector<std::string>{"All tracks", "Assen", "Spa  Francorchamps", "Zandvoort",
                                        "Zolder"}));
}

// A collection's first page is asked for when its tab is first shown in the open browser, not at
// sign-in: once per team, until the team's resources come again (a reload, a team switch).
TEST_F(CollectionFilters, ACollectionLoadsWhenItsTabIsFirstShownInTheOpenBrowser) {
    // Returns the indexes of the collections asked for since the last call and then forgets them.
    // Every check below therefore covers just the steps between two calls, and an extra call would
    // swallow the result of the next one.
    const auto asked = [&] {
        std::vector<std::size_t> kinds;
        for (std::size_t kind = 0; kind < collection_count; ++kind)
            if (state().last_queries[kind])
                kinds.push_back(kind);
        change([](OrsoltCloud& c) { c.last_queries = {}; });
        return kinds;
    };
    const auto signed_in_again = [&] {
        SessionSignedIn signed_in{.account = state().account.value()};
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(
                c, SessionReport{.sign_in = 1, .event = CloudSessionEvent(std::move(signed_in))},
                cx);
        });
    };
    // Signing in again makes every collection due for its first page, so the later checks do not
    // depend on what the fixture had already loaded.
    signed_in_again();
    EXPECT_EQ(asked(), std::vector<std::size_t>{}) << "Current Event is shown";
    open_panel(*this);
    w.settle();
    // The tab does change here, even though nothing is asked for. That is why opening the browser
    // in the next step loads laps without another click.
    ASSERT_TRUE(w.click("Laps"));
    EXPECT_EQ(asked(), std::vector<std::size_t>{}) << "the browser is closed";

    run([](OrsoltCloud& c, auto& cx) { c.set_panel_open(true, cx); });
    EXPECT_EQ(asked(), std::vector<std::size_t>{1});
    ASSERT_TRUE(w.click("Outings"));
    EXPECT_EQ(asked(), std::vector<std::size_t>{2});
    ASSERT_TRUE(w.click("Laps"));
    ASSERT_TRUE(w.click("Outings"));
    EXPECT_EQ(asked(), std::vector<std::size_t>{}) << "each was loaded once";

    // The new sign-in makes all three collections due again, but only the one on show, outings, is
    // asked for. Track definitions wait for their tab to be clicked.
    signed_in_again();
    EXPECT_EQ(asked(), std::vector<std::size_t>{2}) << "the shown one loads again at once";
    ASSERT_TRUE(w.click("Track Definitions"));
    EXPECT_EQ(asked(), std::vector<std::size_t>{0});
}

// A first day picked in the drawn row's calendar and applied with "Done" loads nothing by itself;
// the row's Apply then asks from that day on, with no last day.
TEST_F(CollectionFilters, ADayPickedInTheDrawnCalendarIsTheNextLoadsFirstDay) {
    change([](OrsoltCloud& c) { c.tab = CloudTab::laps; });
    open_panel(*this);
    w.settle();
    // Finds the first drawn text that matches exactly and gives a point just inside it: 2 px from
    // its left edge and half a line down.
    const auto text_at = [&](std::string_view text) -> std::optional<kui::Point> {
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    };
    const auto start = text_at("Start");
    ASSERT_TRUE(start);
    w.click_at(*start);
    const auto day = text_at("15");  // in the first month shown
    ASSERT_TRUE(day);
    w.click_at(*day);
    // Reset after the day is picked and before "Done", so the check that follows covers the
    // applying of the range.
    change([](OrsoltCloud& c) { c.last_queries[1].reset(); });
    ASSERT_TRUE(w.click("Done"));
    EXPECT_FALSE(state().last_queries[1]) << "a new range loads nothing by itself";
    ASSERT_TRUE(state().collections[1].date_range->start);
    // Only the day of the month is compared, since the test does not set which month the calendar
    // opens on.
    EXPECT_EQ(state().collections[1].date_range->start->day, 15);
    EXPECT_FALSE(state().collections[1].date_range->end);

    ASSERT_TRUE(w.click("Apply"));
    ASSERT_TRUE(state().last_queries[1]);
    EXPECT_TRUE(state().last_queries[1]->from);
    EXPECT_FALSE(state().last_queries[1]->to);
}

TEST_F(CollectionFilters, ATrackPickedInTheDrawnRowReloadsWithIt) {
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::outings;
        c.take_filter_choices(CollectionKind::outings, offered_choices("team-1"));
    });
    open_panel(*this);
    w.settle();
    // Looks the box up in the current access nodes at every call, because the position of the
    // track field is reckoned from it and must fit the panel as last drawn.
    const auto search = [&] {
        std::optional<kui::Bounds> found;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::text_input)
                found = node.bounds;
        return found;
    };
    ASSERT_TRUE(search());
    // On Outings the row reads: search (240 px), driver (210 px), event (200 px), then the
    // track, each box 8 px apart.
    EXPECT_FLOAT_EQ(search()->size.width, 240.F);
    // The menu lists "All tracks" first, then the tracks by label: Spa first. A row chosen
    // there asks for the outings again.
    const auto choose_row = [&](std::size_t row) {
        // From the right edge of the search box, 8 + 210 + 8 + 200 + 8 = 434 px lead to the left
        // edge of the track box, and 30 px more land inside it. A changed width or gap in the row
        // moves this point off its target.
        const kui::Bounds field = *search();
        w.click_at(
            {field.right() + 8 + 210 + 8 + 200 + 8 + 30, field.origin.y + field.size.height / 2});
        w.settle();
        std::vector<kui::Point> rows;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::list_item)
                rows.push_back(node.bounds.center());
        // Cleared once the menu is open and before a row is clicked, so the returned value speaks
        // for the choice and not for the opening.
        change([](OrsoltCloud& c) { c.last_queries[2].reset(); });
        // Expects "All tracks", Spa and Zolder, and guards the indexing below. ADD_FAILURE is used
        // because the ASSERT macros return without a value and cannot stand in a lambda that
        // returns bool.
        if (rows.size() != 3U) {
            ADD_FAILURE() << rows.size() << " rows";
            return false;
        }
        w.click_at(rows[row]);
        w.settle();
        return state().last_queries[2].has_value();
    };
    ASSERT_TRUE(choose_row(1));
    // Row 1 is Spa, whose value is t1 although it was offered second: the menu's order is by label
    // and not by the order in which the tracks came.
    EXPECT_EQ(state().last_queries[2]->track_id, "t1");

    // "All tracks" takes the track out of the next query.
    ASSERT_TRUE(choose_row(0));
    EXPECT_FALSE(state().last_queries[2]->track_id);
    EXPECT_FALSE(state().collections[2].track_filter_value);

    // The track is chosen once more because the step before removed it, and Clear would otherwise
    // have nothing to take away.
    ASSERT_TRUE(choose_row(1));
    EXPECT_EQ(state().last_queries[2]->track_id, "t1");

    // Clear takes the track out of the next query.
    ASSERT_TRUE(w.click("Clear"));
    // The slot still held the query for t1 before the click, so an empty track here means that
    // Clear posted a new one.
    EXPECT_FALSE(state().last_queries[2]->track_id);
}

// The Outings tab's driver filter takes one driver and shows it as the tags filter shows its
// tags: a token with the driver's name and a close mark, a click on which drops the driver
// without opening the menu.
TEST_F(CollectionFilters, TheChosenDriverShowsAsATokenThatAClickDrops) {
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::outings;
        c.take_filter_choices(CollectionKind::outings, offered_choices("team-1"));
    });
    // The driver is chosen by the value d1, while the token is looked for by the label Ann, so the
    // name shown has to come from the options offered above.
    run([](OrsoltCloud& c, auto& cx) { c.choose_outing_driver({"d1"}, cx); });
    open_panel(*this);
    w.settle();
    const kui::TextPrimitive* name = nullptr;
    for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Ann")
            name = line;
    ASSERT_NE(name, nullptr) << "the chosen driver's name";
    // The point is copied out of the drawn text before the click, because the pointer belongs to a
    // scene that the next drawing replaces.
    const kui::Point on_name{name->origin.x + 2, name->origin.y + name->line_height / 2};
    bool close_mark = false;
    // Other close icons may be drawn in the window, so the icon counts only if it lies to the
    // right of the point on the name and spans its height, which places it on the token's line.
    for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
        close_mark =
            close_mark ||
            (icon->path.view() == "icons/figma-close.svg" && icon->bounds.left() > on_name.x &&
             icon->bounds.top() <= on_name.y && icon->bounds.bottom() >= on_name.y);
    EXPECT_TRUE(close_mark) << "the token's close mark after the name";
    // The click lands on the name and not on the close mark, so the body of the token has to drop
    // the driver as well.
    w.click_at(on_name);
    w.settle();
    // Either form means no driver is chosen, and the test does not tie the state to one of them.
    EXPECT_TRUE(!state().driver_chosen || state().driver_chosen->empty()) << "the driver dropped";
    EXPECT_EQ(orsolt::ui::GlobalState::global(w.app).open_popups.size(), 0U)
        << "the menu stays closed";
}

// The tags filter takes several choices: choosing one, and new options arriving from the cloud,
// leave its menu open on the same list, so the person goes on choosing.
TEST_F(CollectionFilters, TheTagsMenuStaysOpenWhileChoosingAndWhenNewOptionsArrive) {
    change([](OrsoltCloud& c) {
        c.tab = CloudTab::outings;
        c.take_filter_choices(CollectionKind::outings, offered_choices("team-1"));
    });
    open_panel(*this);
    w.settle();
    const auto text_at = [&](std::string_view text) -> std::optional<kui::Point> {
        for (const kui::TextPrimitive* line : w.window.scene().all<kui::TextPrimitive>())
            if (line->line.text() == text)
                return kui::Point{line->origin.x + 2, line->origin.y + line->line_height / 2};
        return std::nullopt;
    };
    // Counts the popups open anywhere in the window's application, so a menu that closed and one
    // that opened twice would both show up as a number other than 1.
    const auto open_menus = [&] {
        return orsolt::ui::GlobalState::global(w.app).open_popups.size();
    };
    // With no tag chosen the field shows this text, which is the handle for opening its menu.
    const auto tags = text_at("All tags");
    ASSERT_TRUE(tags);
    w.click_at(*tags);
    w.settle();
    ASSERT_EQ(open_menus(), 1U);
    const auto dry = text_at("dry");
    ASSERT_TRUE(dry);
    w.click_at(*dry);
    w.settle();
    EXPECT_EQ(state().collections[2].extra_filter->chosen, std::vector<std::string>{"dry"});
    EXPECT_EQ(open_menus(), 1U) << "choosing one tag leaves the menu open";

    // The new offer repeats wet and dry and adds damp, so the tag chosen just before is still on
    // offer when the options are replaced under the open menu.
    change([](OrsoltCloud& c) {
        CollectionFilterChoices more = offered_choices("team-1");
        more.tags.push_back("damp");
        c.take_filter_choices(CollectionKind::outings, std::move(more));
    });
    w.settle();
    EXPECT_EQ(open_menus(), 1U) << "new options leave the menu open";
    // The tag is searched for in the drawn scene and not in the state, so the open menu has to be
    // redrawn with the new options for this to be found.
    const auto damp = text_at("damp");
    ASSERT_TRUE(damp) << "the open menu lists the new option";
    w.click_at(*damp);
    w.settle();
    // A sorted copy is compared, because what matters is that both tags are chosen and not in
    // which order the filter keeps them.
    std::vector<std::string> chosen = state().collections[2].extra_filter->chosen;
    std::ranges::sort(chosen);
    EXPECT_EQ(chosen, (std::vector<std::string>{"damp", "dry"}));
}

}  // namespace
}  // namespace kelvanor::desk
