/*
 * Checks how the lap selection, with its colours and cursor ranges, becomes a JSON snapshot, when
 * a publication is asked for and what a reader of the snapshot is told. The fixture installs the
 * states involved, registers the publication and puts a recorder in the publisher's place.
 * Selecting a lap raises a revision counter and asks for a publication; the snapshot carries the
 * revision it was captured at. A read compares that revision with the live counter to tell the
 * latest state from an older one.
 */
#include "kelvanor-desk-model/state/selection_publication.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using testing::make_outing;

struct PublicationTest : ::testing::Test {
    kui::TestApp app;
    std::vector<std::string> published;
    // Set by the first request and not cleared by the fixture, so later notices in the same test
    // find a publication already pending.
    bool pending = false;

    void SetUp() override {
        install_interaction_changes(app);
        app.app().set_global(AppSettingsEntity{app.app().new_entity_with(AppSettings{})});
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        register_selection_publication(app);
        // Set last, so a request made during the installation above is not in `published`.
        app.app().set_global(
            PublicationRequests{.is_pending = [this](std::string_view) { return pending; },
                                .publish =
                                    [this](std::string_view area) {
                                        published.emplace_back(area);
                                        pending = true;
                                    }});
    }
    std::uint64_t revision() { return app.app().global<SelectionRevision>().counter->load(); }
    void select(const LapHandle& lap) {
        app.app().update(app.app().global<SelectedLapsEntity>().entity,
                         [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, lap, 0); });
    }
    // Captures anew on each call, so two calls can differ when the selection, the track or the
    // revision changed between them.
    application::Json snapshot() {
        return write_selection_snapshot(capture_selection_snapshot(app));
    }
};

// With nothing selected the status is still "complete", since no lap was left out. The keys of
// absent things are present with a null value, and the axis and its unit are given even without a
// range.
TEST_F(PublicationTest, AnEmptySelectionPublishesNullsAndNoRanges) {
    const auto state = snapshot();
    EXPECT_EQ(state["status"], "complete");
    EXPECT_EQ(state["total_selected"], 0);
    EXPECT_TRUE(state["selected"].empty());
    EXPECT_TRUE(state["reference"].is_null());
    EXPECT_TRUE(state["highlighted"].is_null());
    EXPECT_TRUE(state["fullscreen_video"].is_null());
    EXPECT_TRUE(state["cursor"]["available_range"].is_null());
    EXPECT_TRUE(state["cursor"]["visible_range"].is_null());
    EXPECT_EQ(state["cursor"]["axis"], "track_distance");
    EXPECT_EQ(state["cursor"]["unit"], "m");
    EXPECT_EQ(state["color_count"], state["colors"].size());
    for (const auto& color : state["colors"])
        EXPECT_EQ(color.get<std::string>().front(), '#');
}

TEST(SelectionColorText, EachChannelIsTruncatedAndTheAlphaIsWrittenOnlyBelowOne) {
    struct Case {
        kui::Hsla color;
        const char* text;
    };
    // A lightness of 0.5 gives 127.5 of 255, which is cut to 127, or 7F; rounding would give 80.
    // In the same way 0.999 gives 254.7 and so FE. An alpha of 0 is written as 00, while an alpha
    // of 1 or more, such as 2, is left out.
    const Case cases[] = {
        {{.h = 0, .s = 0, .l = 0.5F, .a = 0.5F}, "#7F7F7F7F"},
        {{.h = 0, .s = 0, .l = 0.5F, .a = 1}, "#7F7F7F"},
        {{.h = 0, .s = 1, .l = 0.5F, .a = 1}, "#FF0000"},
        {{.h = 0, .s = 0, .l = 1, .a = 0}, "#FFFFFF00"},
        {{.h = 0, .s = 0, .l = 0.999F, .a = 2}, "#FEFEFE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_color(c.color), c.text) << c.text;
}

// Sixteen laps are the most a snapshot lists. The seventeenth turns the status to "partial", but
// `total_selected` still counts it, so a reader can tell how many are missing.
TEST_F(PublicationTest, MoreThanSixteenLapsArePublishedInPart) {
    auto outing = make_outing(app, "Spa", std::vector<std::size_t>(17, 5));
    for (std::size_t i = 0; i < 17; ++i)
        select(outing.handle(i));
    const auto state = snapshot();
    EXPECT_EQ(state["status"], "partial");
    EXPECT_EQ(state["total_selected"], 17);
    EXPECT_EQ(state["selected"].size(), 16u);
    EXPECT_TRUE(state["cursor"]["available_range"].is_null());
    // This test sets up neither lap identities nor a track, so the lap is listed without an
    // identity. The outing's colour index is left out altogether, not written as null.
    const auto& first = state["selected"][0];
    EXPECT_EQ(first["kind"], "recorded_or_live_lap");
    EXPECT_EQ(first["identity_status"], "unavailable");
    EXPECT_FALSE(first.contains("outing_color_index"));
    EXPECT_EQ(first["can_be_reference"], true);
    EXPECT_TRUE(state["reference"].is_object());
}

// A lap is named through its track's JSON; a track whose JSON passes 512 KiB names none.
TEST_F(PublicationTest, ALapOfATrackTooLargeToNameIsPublishedWithoutAnIdentity) {
    install_lap_identities(app);
    auto outing = make_outing(app, "Spa", {5});
    select(outing.handle(0));
    // Renames a copy of the circuit track and makes it the current one before the snapshot is
    // taken. The selected lap stays the same, so only the length of the track's name differs
    // between the two calls.
    const auto with_track = [&](std::size_t name_bytes) {
        auto track =
            std::make_shared<telemetry::Track>(*telemetry::testing::make_circuit_track({}));
        track->set_name(std::string(name_bytes, 'n'));
        track_state::set_track(CurrentTrack{.track = track, .source_path = {}}, false, false, app);
        return snapshot()["selected"][0];
    };
    const auto named = with_track(10);
    EXPECT_EQ(named["identity_status"], "available");
    EXPECT_TRUE(named["id"].is_string());
    // 524,288 bytes are exactly 512 KiB, so the name alone fills the limit and the rest of the
    // track's JSON takes it over.
    const auto unnamed = with_track(524'288);
    EXPECT_EQ(unnamed["identity_status"], "unavailable");
    EXPECT_TRUE(unnamed["id"].is_null());
}

// One snapshot works out each source's track identity once: laps of two sources on one track
// still name the track each under their own source, as a lap named alone does.
TEST_F(PublicationTest, LapsOfTwoSourcesOnOneTrackAreNamedEachUnderItsOwnSource) {
    install_lap_identities(app);
    track_state::set_track(
        CurrentTrack{.track = telemetry::testing::make_circuit_track({}), .source_path = {}}, false,
        false, app);
    const std::vector<testing::FixtureOuting> outings = {make_outing(app, "Spa", {5, 7}),
                                                         make_outing(app, "Monza", {5, 7})};
    std::vector<std::string> alone;
    for (const auto& outing : outings) {
        // The source must be in place before the identity is asked for below, as it is part of
        // what names the lap.
        app.app().update(outing.outing, [](LoadedOuting& loaded, auto&) {
            loaded.source = application::Uuid::random_v4();
        });
        for (std::size_t lap = 0; lap < outing.laps.size(); ++lap) {
            select(outing.handle(lap));
            alone.push_back(lap_identity(app, outing.handle(lap)).id->to_string());
        }
    }
    // Four laps are below the limit of sixteen, so all are listed, in the order they were
    // selected.
    const auto selected = snapshot()["selected"];
    ASSERT_EQ(selected.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(selected[i]["id"], alone[i]) << i;
    // Entries 0 and 2 are the first laps of the two outings. They have the same length and the
    // same track, but their sources differ, so their ids must too.
    EXPECT_NE(alone[0], alone[2]);
}

TEST_F(PublicationTest, NoticesRaiseTheRevisionAndCoalesceIntoOnePublication) {
    auto outing = make_outing(app, "Spa", {5, 5});
    const auto before = revision();
    select(outing.handle(0));  // Added and ReferenceChanged: two notices
    EXPECT_EQ(revision(), before + 2);
    // The second notice finds the first request still pending and adds no other; the snapshot is
    // captured later and so carries both steps of the revision.
    EXPECT_EQ(published, std::vector<std::string>{"selection"});
    EXPECT_EQ(snapshot()["revision"], before + 2);
}

TEST_F(PublicationTest, InspectAnswersBusyUntilTheLatestRevisionIsPublished) {
    // The feature shares the app's counter, so it sees each later change without being told.
    SelectionFeature feature(app.app().global<SelectionRevision>().counter);
    auto published_snapshot = std::make_shared<application::PublishedSnapshot>();
    published_snapshot->snapshot_id = application::Uuid::random_v4();
    // Captured once and reused below, so its revision falls behind as soon as a change is noted.
    const auto state = snapshot();

    // A null state means that nothing has been published yet, which is answered as pending.
    auto pending_read =
        feature.read_published("inspect", nullptr, published_snapshot, application::Json::object());
    ASSERT_FALSE(pending_read);
    EXPECT_EQ(pending_read.error().message, selection_pending_message);

    auto latest =
        feature.read_published("inspect", state, published_snapshot, application::Json::object());
    ASSERT_TRUE(latest) << latest.error().message;
    EXPECT_EQ((*latest)["is_latest"], true);
    EXPECT_EQ((*latest)["state"], state);

    // Two notices put the counter two ahead of the captured state. A plain read is now refused,
    // while `allow_older` returns the old state together with the latest revision, so the caller
    // can see the gap of 2.
    note_selection_change(app);
    note_selection_change(app);
    auto newer =
        feature.read_published("inspect", state, published_snapshot, application::Json::object());
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().message, selection_newer_message);
    auto older = feature.read_published("inspect", state, published_snapshot,
                                        application::Json{{"allow_older", true}});
    ASSERT_TRUE(older);
    EXPECT_EQ((*older)["is_latest"], false);
    EXPECT_EQ((*older)["latest_revision"].get<std::uint64_t>(),
              (*older)["revision"].get<std::uint64_t>() + 2);
    // The number 1 does not stand in for `true`: the older state is still refused.
    EXPECT_FALSE(feature.read_published("inspect", state, published_snapshot,
                                        application::Json{{"allow_older", 1}}));
}

}  // namespace
}  // namespace kelvanor::desk
