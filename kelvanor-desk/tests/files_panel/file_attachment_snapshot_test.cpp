// The loaded outings an assistant's file attachment is held to, in the real files panel: what
// the preparation refuses, and every change between preparation and commit that the commit
// refuses.
#include "kelvanor-desk/files_panel/file_attachment_snapshot.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

// The second argument of drive is the lap time that sets the pace: 60 * 30 / 360 gives 5 s, which
// at 60 s a lap covers 30 of the 360 degrees. The closing 5 s carry the recording past the last
// crossing of the line, so the final lap is complete. Two laps make 5 + 120 + 5 = 130 s.
telemetry::FileHandle circuit_outing(std::size_t laps) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(60.0 * 30.0 / 360.0, 60.0);  // to the line
    for (std::size_t lap = 0; lap < laps; ++lap)
        builder.drive(60.0, 60.0);
    builder.drive(5, 60.0);
    return builder.build();
}

// The track is set before an outing can be added, so laps are detected against the circuit the
// outings drive. prepare() and verify() read the same live panel state, so what a test changes
// between the two calls is what verify() sees.
struct AttachmentRun {
    testing::PanelWindow w;
    AttachmentRun() {
        track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::nullopt},
                               false, false, w.app);
    }
    kui::Entity<LoadedOuting> add(std::size_t laps) {
        auto outing = w.add(circuit_outing(laps), "circuit");
        // Settling lets the work started by the add finish, so a following prepare() finds the
        // outing with its laps.
        w.settle();
        return outing;
    }
    auto prepare() { return prepare_file_attachment(w.state(), w.app); }
    auto verify(const FileAttachmentSnapshot& snapshot) {
        return verify_file_attachment(snapshot, w.state(), w.app);
    }
};

TEST(FileAttachmentSnapshot, ThreeOutingsPassAndAFourthIsRefused) {
    AttachmentRun run;
    for (int i = 0; i < 3; ++i)
        run.add(2);
    auto three = run.prepare();
    ASSERT_TRUE(three) << three.error().message;
    EXPECT_EQ(three->outings.size(), 3U);
    // The same run goes on, so the number of outings is the one thing that differs from the
    // preparation that passed.
    run.add(2);
    auto four = run.prepare();
    ASSERT_FALSE(four);
    EXPECT_EQ(four.error().code, ErrorCode::unavailable);
    EXPECT_EQ(four.error().message, attachment_outings_unavailable_message);
}

TEST(FileAttachmentSnapshot, MoreThan128EnabledLapsAreRefusedAndDisabledOnesDoNotCount) {
    AttachmentRun run;
    std::vector<kui::Entity<LoadedOuting>> outings;
    for (int i = 0; i < 3; ++i)
        outings.push_back(run.add(45));
    // Guards the fixture: three outings of 45 driven laps make 135, over the limit of 128, while
    // two make 90. The check uses the detected laps, since those are what the preparation counts.
    ASSERT_GT(outings[0].read(run.w.app).laps.size() * 3, attachment_lap_limit);
    auto refused = run.prepare();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message, attachment_laps_limit_message);

    set_outing_enabled(run.w.app, outings[0], false);
    run.w.settle();
    auto counted = run.prepare();
    ASSERT_TRUE(counted) << counted.error().message;
    EXPECT_EQ(counted->enabled_laps, outings[1].read(run.w.app).laps.size() * 2);
    // Only the enabled outings' laps go to the worker's import.
    ASSERT_EQ(counted->outings.size(), 3U);
    // A disabled outing keeps its place in the snapshot with an empty lap list, so the snapshot's
    // indices still match the order in which the outings were added.
    EXPECT_TRUE(counted->outings[0].laps.empty());
    EXPECT_EQ(counted->outings[1].laps.size(), outings[1].read(run.w.app).laps.size());
    EXPECT_EQ(counted->outings[2].laps.size(), outings[2].read(run.w.app).laps.size());
}

// Every change of the outings between preparation and commit refuses the commit, even one that
// leaves their number as it was.
TEST(FileAttachmentSnapshot, TheCommitIsRefusedWhenTheOutingsChangedMeanwhile) {
    // Each change receives the first of two outings. The name is more than a label: the loop below
    // compares it to pick out the one case that must pass, so the two texts have to stay equal.
    const struct {
        const char* name;
        std::function<void(AttachmentRun&, kui::Entity<LoadedOuting>)> change;
    } cases[] = {
        {"nothing changed", [](AttachmentRun&, kui::Entity<LoadedOuting>) {}},
        {"an outing disabled",
         [](AttachmentRun& run, kui::Entity<LoadedOuting> outing) {
             set_outing_enabled(run.w.app, outing, false);
         }},
        {"an outing closed and another added",
         [](AttachmentRun& run, kui::Entity<LoadedOuting> outing) {
             run.w.app.update(run.w.panel, [&](FilesPanel& panel, kui::Context<FilesPanel>& cx) {
                 close_outing(panel, cx, outing.id());
             });
             // Brings the count back to two with the same number of laps, so comparing totals
             // could not tell this state from the prepared one.
             run.add(1);
         }},
        {"an outing's data replaced",
         [](AttachmentRun& run, kui::Entity<LoadedOuting> outing) {
             run.w.app.update(outing, [](LoadedOuting& o, kui::Context<LoadedOuting>&) {
                 // The new recording is built exactly like the old one and the outing entity stays
                 // the same; only the file handle differs. Nothing notifies observers here, so the
                 // refusal cannot depend on a notification.
                 o.telemetry = circuit_outing(1);
             });
         }},
    };
    for (const auto& c : cases) {
        // A fresh panel for each case keeps one case's change from reaching the next.
        AttachmentRun run;
        auto outing = run.add(1);
        run.add(1);
        auto snapshot = run.prepare();
        ASSERT_TRUE(snapshot) << c.name << ": " << snapshot.error().message;
        c.change(run, outing);
        // Lets the work that follows a change finish first, so the commit is judged against the
        // settled panel.
        run.w.settle();
        auto verified = run.verify(*snapshot);
        if (std::string_view(c.name) == "nothing changed") {
            EXPECT_TRUE(verified) << verified.error().message;
            continue;
        }
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error().code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(verified.error().message, attachment_outings_changed_message) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
