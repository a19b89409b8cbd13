/*
 * Drives a test panel window through changes of the current track and checks what becomes of the
 * laps, the selection and the track itself. Most tests install a track, add recorded outings, pick
 * laps by clicking their rows, note the lap entities and the track generation, then request a
 * change and compare. The change runs either inside the program, through change_track, or through
 * the analysis worker on a service thread, and both report to a callback whose answer lands in an
 * Outcome. A refused change has to leave the laps and the track as they were, so those tests
 * compare against values noted beforehand.
 */
#include "kelvanor-desk/files_panel/track_change.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

// Builds a recording with a short stretch before and after the laps. The arguments rise by one
// with each lap, so circuit_outing(3) drives with 60, 61 and 62, which gives the laps different
// values and lets a comparison of durations notice laps that were swapped.
telemetry::FileHandle circuit_outing(int laps) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    // The closing stretch carries the recording on after the last full lap, so a track change
    // finds more laps than were asked for: the tests expect at least four from circuit_outing(3).
    builder.drive(5, 60);
    return builder.build();
}

// The same circle with its finish line a quarter lap further on.
CurrentTrack shifted_circuit_track() {
    // The default spec is also the one circuit_outing drives, so the shifted track lies on the
    // same circle and its finish line is still crossed by those recordings.
    const CircuitSpec spec;
    std::vector<telemetry::Point> outline;
    // The bound is inclusive, which makes outline_points + 1 points. The angle runs from 90 to 450
    // degrees, and 450 is the same place as 90, so the outline closes on its starting point.
    for (int k = 0; k <= spec.outline_points; ++k)
        outline.push_back(
            telemetry::testing::circuit_point(spec, 90.0 + 360.0 * k / spec.outline_points));
    std::vector<telemetry::Sector> sectors;
    // Three sectors 120 degrees apart, the first starting at the finish line. Both the finish and
    // the outline begin at 90 degrees, so all three have to be moved together if the angle is
    // changed.
    for (double angle : {90.0, 210.0, 330.0})
        sectors.push_back(
            telemetry::Sector{std::nullopt, telemetry::testing::circuit_point(spec, angle)});
    const auto finish = telemetry::testing::circuit_point(spec, 90.0);
    return CurrentTrack{
        .track = std::make_shared<const telemetry::Track>(
            finish.lat, finish.lon, std::move(outline), std::move(sectors), "Shifted"),
        .source_path = std::nullopt};
}

// The track made from the default spec, which is the circle circuit_outing drives. Each call makes
// a new track, so a test that needs the identical one again keeps the returned value.
CurrentTrack circuit_track() {
    return CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                        .source_path = std::nullopt};
}

// Holds two separate answers. An empty optional means the callback has not run; a filled one holds
// either success or the error of the refusal. Tests therefore assert the outer value before they
// look at the inner one.
struct Outcome {
    std::optional<std::expected<void, application::ApplicationError>> result;
};

// Requests a change inside the program and settles the window before returning, so the caller sees
// the finished state. A test that has to act while the change is still under way cannot use this
// helper and calls change_track itself.
Outcome change(PanelWindow& w, TrackChangeRequest request) {
    Outcome outcome;
    change_track(w.app, std::move(request), [&](auto result) { outcome.result = result; });
    w.settle();
    return outcome;
}

TEST(TrackChange, NewTrackRedetectsEveryOutingAndTheSelectionFollowsTheLaps) {
    PanelWindow w;
    std::vector<kui::Entity<LoadedOuting>> outings;
    for (int i = 0; i < 5; ++i)  // more outings than run at once
        outings.push_back(w.add(circuit_outing(3), "outing"));
    for (const auto& outing : outings)
        ASSERT_EQ(w.app.read(outing).laps.size(), 1u);  // the whole file, without a track
    // The lap is picked from the second outing rather than the first, so a selection that merely
    // fell back to the first outing's laps would fail the checks below.
    const auto whole = w.app.read(outings[1]).laps[0];
    w.click(*w.lap_row(whole.id()));
    // The colour is noted before the change because the selected lap is replaced by a new entity,
    // and the entry that follows it must keep the same colour.
    const std::uint64_t color = w.selection().entries.at(0).color_index;

    auto outcome = change(w, {.track = circuit_track()});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error().message;
    for (const auto& outing : outings) {
        // Three driven laps with a stretch on either side give at least four laps once there is a
        // finish line, where the same recording was a single lap before.
        EXPECT_GE(w.app.read(outing).laps.size(), 4u);
        // A recording's new laps are prepared from its source: finished, and owned by no outing.
        for (const auto& lap : w.app.read(outing).laps) {
            const RevisionedLap& held = w.app.read(lap);
            EXPECT_EQ(held.owner, std::nullopt);
            EXPECT_EQ(held.source, w.app.read(outing).source);
            EXPECT_TRUE(held.complete);
        }
    }
    ASSERT_EQ(w.selection().entries.size(), 1u);
    const auto& carried = w.selection().entries[0];
    EXPECT_EQ(carried.color_index, color);
    const auto& new_laps = w.app.read(outings[1]).laps;
    EXPECT_TRUE(std::any_of(new_laps.begin(), new_laps.end(),
                            [&](const auto& lap) { return lap.id() == carried.lap.id(); }));
    EXPECT_EQ(w.selection().reference->id(), carried.lap.id());
    // The default circuit has three sectors, so the panel's best sector times must have been
    // recomputed for the new track.
    EXPECT_EQ(w.state().best_sector_times.size(), 3u);
}

// Runs the same two-lap selection through each case. An empty refused means the change must
// succeed; otherwise it holds the expected message. selected_after counts the entries afterwards,
// so a refused change still shows 2 while the clear policy shows 0.
TEST(TrackChange, SelectionPoliciesDecideWhatIsCarriedOrRefused) {
    struct Case {
        const char* name;
        bool same_track;
        TrackSelectionPolicy policy;
        std::optional<const char*> refused;
        std::size_t selected_after;
    };
    const std::vector<Case> cases = {
        {"exact, boundaries unchanged", true, TrackSelectionPolicy::preserve_exact, {}, 2},
        {"exact, boundaries moved", false, TrackSelectionPolicy::preserve_exact,
         selected_boundaries_changed_message, 2},
        {"clear", false, TrackSelectionPolicy::clear, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWindow w;
        const CurrentTrack first = circuit_track();
        // The track is installed before the outing is added, so the outing gets its separate laps
        // on loading and there are two of them to click.
        ASSERT_TRUE(change(w, {.track = first}).result->has_value());
        auto outing = w.add(circuit_outing(3), "outing");
        const auto before = w.app.read(outing).laps;
        ASSERT_GE(before.size(), 3u);
        w.click(*w.lap_row(before[1].id()));
        w.click(*w.lap_row(before[2].id()));
        const CurrentTrack second = c.same_track ? first : shifted_circuit_track();
        // Read after the first track is installed, so that a refusal can be told by the number
        // staying exactly the same.
        const auto generation = current_track_generation(w.app);
        auto outcome = change(w, {.track = second, .selection = c.policy});
        ASSERT_TRUE(outcome.result.has_value());
        // Checked for refused and accepted changes alike, before the two part ways below.
        EXPECT_EQ(w.selection().entries.size(), c.selected_after);
        if (c.refused) {
            ASSERT_FALSE(outcome.result->has_value());
            EXPECT_EQ(outcome.result->error().message, *c.refused);
            // Nothing moved: the same lap entities, the same track.
            EXPECT_EQ(w.app.read(outing).laps, before);
            EXPECT_EQ(current_track_generation(w.app), generation);
            continue;
        }
        ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error().message;
        // Holds for the unchanged track too: an accepted change replaces the lap entities even
        // when their boundaries are the same, so code that keeps lap ids across a change must look
        // them up again.
        EXPECT_NE(w.app.read(outing).laps, before);
        for (const auto& entry : w.selection().entries)
            EXPECT_EQ(entry.lap.outing->id(), outing.id());
    }
}

// The highlighted lap and the fullscreen lap keep their roles on the laps that replace them.
TEST(TrackChange, TheHighlightAndTheFullscreenLapFollowTheirLaps) {
    PanelWindow w;
    const CurrentTrack track = circuit_track();
    ASSERT_TRUE(change(w, {.track = track}).result->has_value());
    auto outing = w.add(circuit_outing(3), "outing");
    const auto before = w.app.read(outing).laps;
    ASSERT_GE(before.size(), 3u);
    w.click(*w.lap_row(before[1].id()));
    w.click(*w.lap_row(before[2].id()));
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& selection, SelectionContext& cx) {
                     // The two roles are put on different laps, the highlight on lap 2 and
                     // fullscreen on lap 1, so that roles swapped during the change would be
                     // noticed.
                     highlight_lap(selection, cx, before[2].id());
                     set_fullscreen_lap(selection, cx, LapHandle::of_lap(before[1], outing));
                 });
    ASSERT_EQ(highlighted_lap(w.selection())->id(), before[2].id());
    ASSERT_EQ(w.selection().fullscreen->id(), before[1].id());
    auto outcome = change(w, {.track = track, .selection = TrackSelectionPolicy::preserve_exact});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error().message;
    const auto after = w.app.read(outing).laps;
    // Equal counts are what allow laps to be paired by index below: before[2] is replaced by
    // after[2] and before[1] by after[1].
    ASSERT_EQ(after.size(), before.size());
    ASSERT_NE(after[2].id(), before[2].id()) << "the laps are new entities";
    ASSERT_TRUE(highlighted_lap(w.selection()));
    EXPECT_EQ(highlighted_lap(w.selection())->id(), after[2].id());
    ASSERT_TRUE(w.selection().fullscreen);
    EXPECT_EQ(w.selection().fullscreen->id(), after[1].id());
}

TEST(TrackChange, AReferenceOutsideTheSelectedLapsRefusesTheChangeWithoutChanges) {
    PanelWindow w;
    ASSERT_TRUE(change(w, {.track = circuit_track()}).result->has_value());
    auto outing = w.add(circuit_outing(3), "outing");
    const auto before = w.app.read(outing).laps;
    ASSERT_GE(before.size(), 3u);
    w.click(*w.lap_row(before[1].id()));
    // A reference left behind by a lap dropped from the selection, as a faulty edit would.
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& selection, SelectionContext&) {
                     // Written straight into the field, past the functions that edit a selection,
                     // because the test needs a state in which lap 2 is the reference while only
                     // lap 1 is selected.
                     selection.reference = LapHandle::of_lap(before[2], outing);
                 });
    const auto generation = current_track_generation(w.app);
    auto outcome = change(w, {.track = shifted_circuit_track()});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_FALSE(outcome.result->has_value());
    EXPECT_EQ(outcome.result->error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(outcome.result->error().message, unselected_role_message);
    EXPECT_EQ(w.app.read(outing).laps, before);
    EXPECT_EQ(current_track_generation(w.app), generation);
}

TEST(TrackChange, AnOutingClosedWhileLapsAreDetectedEndsTheChangeWithoutChanges) {
    PanelWindow w;
    auto kept = w.add(circuit_outing(2), "kept");
    auto closed = w.add(circuit_outing(2), "closed");
    const auto laps_before = w.app.read(kept).laps;
    // The result is kept in the test rather than obtained through change(), which would settle the
    // window and finish the change before the outing could be closed.
    std::optional<std::expected<void, application::ApplicationError>> result;
    change_track(w.app, {.track = circuit_track()}, [&](auto r) { result = r; });
    w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        close_outing(p, cx, closed.id());
    });
    w.settle();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().message, outings_changed_during_track_change_message);
    EXPECT_EQ(w.app.read(kept).laps, laps_before);
    // No track was installed before the request, so a change that ended without effect leaves
    // none.
    EXPECT_EQ(current_track_handle(w.app), nullptr);
}

// An outing made in code without a telemetry file has nothing to find laps in: a new track
// re-detects the other outings' laps and leaves its own as they are, and so does following it.
TEST(TrackChange, AnOutingWithoutTelemetryKeepsItsLaps) {
    PanelWindow w;
    auto recorded = w.add(circuit_outing(3), "recorded");
    // This outing is pushed into the panel's list directly, since there is no file to load it
    // from. Its laps are compared as entities, so even replacing them with equal ones would fail.
    const auto fixture = testing::make_outing(w.app, "fixture", {11, 21});
    w.app.update(w.panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        p.outings.push_back(fixture.outing);
        cx.notify();
    });
    w.settle();
    auto outcome = change(w, {.track = circuit_track()});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error().message;
    EXPECT_GE(w.app.read(recorded).laps.size(), 4u);
    EXPECT_EQ(w.app.read(fixture.outing).laps, fixture.laps);

    follow_current_track(w.app);
    w.settle();
    EXPECT_EQ(w.app.read(fixture.outing).laps, fixture.laps);
}

// One pass of the loop's ready work (waiting for the background while nothing is ready): how
// many entities it created, told by the ids of a probe made before and after it; none when
// nothing was left to run.
std::optional<std::uint64_t> entities_created_by_a_pass(PanelWindow& w) {
    // The count relies on ids being handed out in sequence. If this probe gets 10 and the pass
    // creates one entity, that takes 11 and the second probe gets 12, so 12 - 10 - 1 = 1; a pass
    // that creates nothing gives 0.
    const auto before = w.app.new_entity_with(0).id();
    bool ran = false;
    // Tries up to 2000 times with a millisecond between, which gives background work about two
    // seconds to make something ready. It stops at the first pass that ran anything.
    for (int wait = 0; wait < 2000 && !(ran = w.app.foreground().run_ready()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ran)
        return std::nullopt;
    return w.app.new_entity_with(0).id() - before - 1;
}

TEST(TrackChange, NewLapsAreBuiltOneATurnAndARefusedChangeLetsGoOfThemOverLaterTurns) {
    PanelWindow w;
    auto outing = w.add(circuit_outing(8), "outing");
    const auto laps_before = w.app.read(outing).laps;
    const telemetry::FileHandle file = w.app.read(outing).telemetry;
    // Taken after the local handle was copied, so that handle is part of the count and the final
    // comparison needs no correction for it.
    const long idle = file.use_count();  // the outing and its laps hold the file

    std::optional<std::expected<void, application::ApplicationError>> result;
    change_track(w.app, {.track = circuit_track()}, [&](auto r) { result = r; });
    int building_turns = 0;
    // Passes that create nothing, such as those before the laps are detected, are not counted as
    // building turns. The loop stops at four, well short of the laps an eight-lap outing gives, so
    // the change is still unfinished when the selection is altered.
    for (int turn = 0; turn < 200 && building_turns < 4 && !result; ++turn) {
        const auto created = entities_created_by_a_pass(w);
        ASSERT_TRUE(created.has_value()) << "the change stalled";
        EXPECT_LE(*created, 1u) << "one lap entity a turn";
        if (*created > 0)
            ++building_turns;
    }
    ASSERT_EQ(building_turns, 4);
    ASSERT_FALSE(result.has_value());
    // A lap picked meanwhile refuses the change at its next turn.
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& s, SelectionContext& cx) {
                     select_lap(s, cx, LapHandle::of_lap(laps_before.at(0), outing), 0);
                 });
    entities_created_by_a_pass(w);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().message, selection_presentation_changed_message);
    EXPECT_EQ(w.app.read(outing).laps, laps_before);

    // The new laps hold the file until they are let go, a piece at a turn.
    EXPECT_GT(file.use_count(), idle + 4) << "nothing let go at the refusal itself";
    // Counts the passes until nothing is ready. If all the laps were let go in one pass this would
    // stay near one, so at least four shows that the release is spread out.
    int releasing_turns = 0;
    while (releasing_turns < 100 && w.app.foreground().run_ready())
        ++releasing_turns;
    EXPECT_GE(releasing_turns, 4) << "each built lap on a turn of its own";
    w.settle();
    // The count may still fall after the window has settled, so it is polled for up to about half
    // a second instead of being read once.
    for (int i = 0; i < 500 && file.use_count() != idle; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(file.use_count(), idle) << "every detected lap let go";
}

// The change as the analysis worker prepares it, waited for frame by frame.
Outcome change_with_worker(PanelWindow& w, TrackChangeRequest request,
                           WorkerTrackChange options = {}) {
    Outcome outcome;
    change_track_with_worker(w.app, std::move(request), options,
                             [&](auto result) { outcome.result = result; });
    // The window's clock moves with the frames, as the program's does, so what it does after a
    // pause (a catalog registration found busy, tried again) happens meanwhile.
    for (int frame = 0; frame < 2000 && !outcome.result; ++frame) {
        // Settling runs the window's own work, the sleep gives the service thread real time, and
        // the clock step lets the window's timers fall due. At 5 ms a frame, 2000 frames allow
        // about ten seconds; after that the outcome is returned empty and the caller's assertion
        // fails.
        w.settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        w.test_app.advance_clock(std::chrono::milliseconds(5));
    }
    return outcome;
}

TEST(TrackChange, AWorkerPreparationDroppedWithoutAnAnswerRefusesTheChange) {
    PanelWindow w;
    ASSERT_TRUE(change(w, {.track = circuit_track()}).result->has_value());
    auto outing = w.add(circuit_outing(3), "outing");
    const auto before = w.app.read(outing).laps;
    const auto generation = current_track_generation(w.app);
    testing::ServiceThread service;
    // Nothing runs this loop, so a preparation queued on it waits forever. It is held by a
    // unique_ptr so that the test can destroy it midway; destroying an io_context also destroys
    // the handlers still queued on it.
    auto stopped = std::make_unique<asio::io_context>();
    w.app.set_global(AnalysisLink{stopped->get_executor(), service.analysis});
    Outcome outcome;
    change_track_with_worker(w.app, {.track = shifted_circuit_track()}, {},
                             [&](auto result) { outcome.result = result; });
    w.test_app.advance_clock(std::chrono::seconds(1));
    w.settle();
    EXPECT_FALSE(outcome.result) << "the queued preparation may still run";
    // Dropping the queued preparation is what has to produce the answer. The link still holds an
    // executor of the destroyed loop, so nothing further may be started through it in this test.
    stopped.reset();  // the loop is gone with the preparation that was queued on it
    w.test_app.advance_clock(std::chrono::seconds(1));
    w.settle();
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_FALSE(outcome.result->has_value());
    EXPECT_EQ(outcome.result->error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(outcome.result->error().message, track_preparation_closed_message);
    EXPECT_EQ(w.app.read(outing).laps, before);
    EXPECT_EQ(current_track_generation(w.app), generation);
}

TEST(TrackChange, TheWorkerPreparesTheLapsTheProgramWouldDetectAndTheSelectionFollows) {
    PanelWindow w;
    testing::ServiceThread service;
    w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    // Set up before the outings are added, because a worker preparation sends outings as published
    // sources and is refused when publication is unavailable.
    const testing::PanelPublication publication(w.app, service);
    ASSERT_TRUE(change(w, {.track = circuit_track()}).result->has_value());
    auto first = w.add(circuit_outing(3), "first");
    auto second = w.add(circuit_outing(4), "second");
    const auto before = w.app.read(first).laps;
    w.click(*w.lap_row(before[2].id()));

    const CurrentTrack shifted = shifted_circuit_track();
    auto outcome = change_with_worker(w, {.track = shifted});
    ASSERT_TRUE(outcome.result.has_value());
    ASSERT_TRUE(outcome.result->has_value()) << outcome.result->error().message;
    EXPECT_EQ(current_track_handle(w.app), shifted.track);
    for (const auto& outing : {first, second}) {
        const LoadedOuting& state = w.app.read(outing);
        // The expected laps are detected here in the program from the same recording and track, so
        // the worker is compared with the program's own detection and not with fixed numbers.
        const auto expected = detect_outing_laps(state.telemetry, shifted.track).laps;
        ASSERT_EQ(state.laps.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_DOUBLE_EQ(lap_snapshot(w.app, state.laps[i])->duration(),
                             expected[i]->duration());
    }
    ASSERT_EQ(w.selection().entries.size(), 1u);
    EXPECT_EQ(w.selection().entries[0].lap.outing->id(), first.id());

    // Clearing the track of outings without a recorded finish line needs consent; refused, the
    // workspace stays as it was.
    const auto laps = w.app.read(first).laps;
    // A request without a track means clearing it. The default options give no consent, so the
    // worker's refusal comes back with a status the caller can use to ask for a choice.
    auto refused = change_with_worker(w, {.track = std::nullopt});
    ASSERT_TRUE(refused.result.has_value());
    ASSERT_FALSE(refused.result->has_value());
    EXPECT_EQ(refused.result->error().details.at("status"), "requires_track_choice");
    EXPECT_EQ(w.app.read(first).laps, laps);
    EXPECT_EQ(current_track_handle(w.app), shifted.track);
    auto cleared = change_with_worker(w, {.track = std::nullopt}, {.allow_without_track = true});
    ASSERT_TRUE(cleared.result.has_value());
    ASSERT_TRUE(cleared.result->has_value()) << cleared.result->error().message;
    EXPECT_EQ(current_track_handle(w.app), nullptr);
    // With no track the outing is again one lap over the whole file.
    EXPECT_EQ(w.app.read(first).laps.size(), 1u);
}

TEST(TrackChange, ATrackInstalledElsewhereIsFollowedAtTheNextFrame) {
    PanelWindow w;
    auto outing = w.add(circuit_outing(3), "outing");
    ASSERT_EQ(w.app.read(outing).laps.size(), 1u);
    // The track is set in the shared state without calling change_track, so the new laps can only
    // come from the panel following that state by itself.
    track_state::set_track(circuit_track(), false, false, w.app);
    w.app.refresh_windows();
    w.settle();
    w.settle();
    EXPECT_GE(w.app.read(outing).laps.size(), 4u);
    // Removing the track is followed in the same way, back to the single lap over the whole file.
    track_state::set_track(std::nullopt, false, false, w.app);
    w.settle();
    w.settle();
    EXPECT_EQ(w.app.read(outing).laps.size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
