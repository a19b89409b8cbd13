// The track choice for an outing that is already receiving telemetry: its own texts, the option
// to go on without a track, and no import of the live outing whatever is chosen.

#include <algorithm>

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "root/root_fixture.hpp"
#include "support/root_window.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {
namespace {

// Builds an entry around the same parsed recording each time, so entries differ only in their
// distance and in whether they are live. A distance of nullopt stands for one that is not known.
TrackChoiceFile entry(std::optional<double> distance_m, bool live) {
    // Parsed on the first call and kept until the program ends; later calls only use it again.
    static const telemetry::TelemetryFile file =
        *telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    TrackChoiceFile choice{.distance_m = distance_m, .record = {.file = file}};
    // An empty weak handle is enough to make the entry count as live for the texts. It names no
    // outing, so a test whose choice must reach one puts a real handle in its place.
    if (live)
        choice.live_outing = kui::WeakEntity<LoadedOuting>{};
    return choice;
}

// Keeps the order of the options, so comparing the result checks which options are offered and
// also where each one stands.
std::vector<std::string> labels_of(const TrackChoiceContent& content) {
    std::vector<std::string> labels;
    for (const TrackChoiceOption& option : content.options)
        labels.push_back(option.label);
    return labels;
}

// Three contents are compared: a live outing far from a loaded track, one with no track loaded,
// and one between two recorded files. Nothing is opened; the content is computed from the flag and
// the entries alone.
TEST(TrackChoiceLive, ALiveOutingGetsItsOwnTextsAndMayGoOnWithoutATrack) {
    const TrackChoiceContent far = track_choice_content(true, {entry(12'400.0, true)});
    EXPECT_EQ(far.description,
              "This live outing appears far from the selected track. Telemetry will keep arriving "
              "while you choose a track.");
    EXPECT_EQ(labels_of(far),
              (std::vector<std::string>{"Load a different track\u2026", "Create a new track",
                                        "Continue without a track", "Keep the selected track"}));
    EXPECT_EQ(far.options[0].description,
              "Load a .ktrck file and update lap detection for the receiving outing.");
    // Index 2 is the option without a track only because the label comparison above has fixed the
    // order.
    EXPECT_EQ(far.options[2].id, "live-continue-without-track");
    EXPECT_EQ(far.options[2].description,
              "Use the stream finish point, or keep a growing partial lap.");

    // With no track loaded there is none to keep, so the list ends at the option to continue
    // without one: three labels where the far case has four.
    const TrackChoiceContent no_track = track_choice_content(false, {entry(std::nullopt, true)});
    EXPECT_EQ(no_track.description,
              "This outing is already receiving telemetry. Load or create a track, or continue "
              "using the stream finish point where available.");
    EXPECT_EQ(labels_of(no_track),
              (std::vector<std::string>{"Load a track\u2026", "Create a new track",
                                        "Continue without a track"}))
        << "no load-anyway without a loaded track";

    // The first live outing's text replaces the files' one; the count still names every entry.
    const TrackChoiceContent mixed = track_choice_content(
        true, {entry(60'000.0, false), entry(std::nullopt, true), entry(70'000.0, false)});
    // The live entry is second and has no distance, yet the description equals that of the lone
    // live outing at 12.4 km: neither its place nor its distance changes the text. The closing
    // label and the file lines count two recorded files and one live outing, which makes 3.
    EXPECT_EQ(mixed.description, far.description);
    EXPECT_EQ(mixed.options.back().label, "Load all 3 files anyway");
    EXPECT_EQ(mixed.file_lines.size(), 3U);
}

// Both the outing handle and the root handle are empty here, so these two options have to close
// the dialog without reaching either.
TEST(TrackChoiceLive, ContinuingOrKeepingTheTrackOnlyClosesTheDialog) {
    // Each option gets a window of its own, since a click closes the dialog that the other option
    // would need.
    for (const char* option : {"Continue without a track", "Keep the selected track"}) {
        testing::RootWindow w;
        open_track_choice(true, {entry(12'400.0, true)}, {}, w.window, w.app);
        w.settle();
        ASSERT_EQ(w.dialog_count(), 1U) << option;
        EXPECT_EQ(w.dialog_title(), "Data doesn't match track");
        ASSERT_TRUE(w.click(option)) << option;
        w.settle();
        EXPECT_EQ(w.dialog_count(), 0U) << option;
    }
}

// Makes an outing with telemetry but without a live link, so its `live` member stays unset. It
// serves as the recorded outing beside a live one, and as the outing given to
// open_track_choice_for_outing, which offers the live options for it all the same.
kui::Entity<LoadedOuting> live_outing(kui::App& app) {
    auto file = telemetry::open_telemetry_file(testing::testdata("ibt/amg.ibt"));
    // ASSERT_TRUE would not compile here: it returns without a value, and this function has to
    // return an entity.
    EXPECT_TRUE(file.has_value());
    return app.new_entity_with(LoadedOuting{
        .name = "amg",
        .path = testing::testdata("ibt/amg.ibt"),
        .telemetry = std::make_shared<const telemetry::TelemetryFile>(std::move(*file))});
}

// Going on without a track finds the live outing's laps anew at once (against the stream's own
// finish point here); a recorded outing beside it is left alone.
TEST(TrackChoiceLive, ContinuingWithoutATrackFindsTheLiveOutingsLapsAgainAtOnce) {
    testing::RootWindow w;
    auto panel = create_files_panel(w.app);
    auto live = live_telemetry::create_live_outing(w.app, "Car 7",
                                                   std::make_shared<live_telemetry::LiveEvents>(4),
                                                   live_telemetry::CancellationToken{}, nullptr);
    auto recorded = live_outing(w.app);
    w.app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>&) {
        state.outings = {recorded, live};
    });
    // Looks the link up anew at each call, so the number read is the controller's current one.
    const auto generation_of = [&] {
        return live_telemetry::live_link(w.app, live)->controller.track_generation();
    };
    // Read before the dialog opens, so the later comparison covers opening and clicking together.
    // Exactly one step is allowed: opening the choice must not restart the lap search, and the
    // click must do so once.
    const std::uint64_t before = generation_of();
    TrackChoiceFile file = entry(std::nullopt, true);
    // Replaces the empty handle from entry() so that the chosen option can find this outing. The
    // handle is weak; `live` keeps the outing alive.
    file.live_outing = live.downgrade();
    open_track_choice(false, {file}, {}, w.window, w.app);
    w.settle();
    ASSERT_TRUE(w.click("Continue without a track"));
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0U);
    EXPECT_EQ(generation_of(), before + 1) << "its laps are found again without a track";
    EXPECT_FALSE(live_telemetry::live_link(w.app, live)->controller.track());
    EXPECT_FALSE(recorded.read(w.app).live);

    // A lone recorded outing has no live laps to find again.
    live_telemetry::continue_live_without_new_track(w.app, recorded);
    EXPECT_FALSE(recorded.read(w.app).live);
}

// The test sets no track for either case, so the distance passed in decides the title: nullopt
// gives "No track loaded", 12,400 m gives the mismatch title.
TEST(TrackChoiceLive, AnOutingOpensItsDialogTitledByWhetherItsDistanceIsKnown) {
    struct Case {
        std::optional<double> distance_m;
        const char* title;
    };
    for (const Case c :
         {Case{std::nullopt, "No track loaded"}, Case{12'400.0, "Data doesn't match track"}}) {
        testing::RootWindow w;
        auto outing = live_outing(w.app);
        open_track_choice_for_outing(outing.downgrade(), c.distance_m, w.window, w.app);
        w.settle();
        ASSERT_EQ(w.dialog_count(), 1U) << c.title;
        EXPECT_EQ(w.dialog_title(), c.title);
        EXPECT_TRUE(w.button("Continue without a track")) << "the outing is a live one";
    }

    testing::RootWindow w;
    // Declared outside the block so that it outlives the only strong handle, which is dropped at
    // the block's end. By the time it is used below, the outing is gone.
    kui::WeakEntity<LoadedOuting> gone;
    {
        auto outing = live_outing(w.app);
        gone = outing.downgrade();
    }
    w.settle();
    open_track_choice_for_outing(gone, 100.0, w.window, w.app);
    // This outing still exists but has no telemetry. Both calls go to the same window, so the
    // single count of 0 at the end covers the two of them.
    auto empty = w.app.new_entity_with(LoadedOuting{.name = "no data"});
    open_track_choice_for_outing(empty.downgrade(), std::nullopt, w.window, w.app);
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0U) << "a gone outing or one without telemetry opens nothing";
}

TEST(TrackChoiceLive, ANewTrackFromALiveOutingStartsAtItsFinishPointAndItIsNotImportedAgain) {
    testing::RootFixture f;
    auto outing = live_outing(f.app);
    (void)f.app.update_window(f.handle, [&](kui::Window& window, kui::App& app) {
        open_track_choice_for_outing(outing.downgrade(), std::nullopt, window, app);
    });
    f.settle();
    ASSERT_EQ(f.dialog_count(), 1U);
    ASSERT_TRUE(f.click("Create a new track"));
    f.settle();
    // The count is 1 before and after the click, so it cannot tell the two dialogs apart; the
    // drawn texts do that.
    ASSERT_EQ(f.dialog_count(), 1U) << "the finish point dialog replaced the track choice";
    const auto texts = f.drawn_texts();
    EXPECT_NE(std::ranges::find(texts, "Choose Finish Point"), texts.end());
    EXPECT_FALSE(f.app.global<GlobalTrack>().track) << "the track comes from the editor's save";
    EXPECT_TRUE(f.added.empty()) << "a live outing is already in the files panel";
}

// The finish point dialog of a live outing opens on the outing itself, not on a copy taken when
// the choice opened: an outing that went meanwhile has nothing to start a track from.
TEST(TrackChoiceLive, ANewTrackFromALiveOutingThatWentMeanwhileOpensNothing) {
    testing::RootFixture f;
    // Held in an optional so that the test can drop the only strong handle while the dialog is
    // open.
    std::optional<kui::Entity<LoadedOuting>> outing = live_outing(f.app);
    (void)f.app.update_window(f.handle, [&](kui::Window& window, kui::App& app) {
        open_track_choice_for_outing(outing->downgrade(), std::nullopt, window, app);
    });
    f.settle();
    ASSERT_EQ(f.dialog_count(), 1U);
    // Must come after the dialog has opened and before the click: dropped earlier, the outing
    // would get no track choice at all.
    outing.reset();
    f.settle();
    ASSERT_TRUE(f.click("Create a new track"));
    f.settle();
    // Zero means two things: the click closed the track choice, and no finish point dialog took
    // its place.
    EXPECT_EQ(f.dialog_count(), 0U);
    EXPECT_TRUE(f.added.empty());
}

// A live outing whose first position lies far from the current track offers the track choice
// once, and one without a track asks for one once; near the track or without a position, nothing
// opens.
TEST(TrackChoiceLive, ALiveOutingStartingFarFromItsTrackOffersTheChoiceOnce) {
    const telemetry::TelemetryFile& recorded = entry(std::nullopt, false).record.file;
    const telemetry::Point first = *root::first_position(recorded);
    // Makes a small track whose finish and only sector start lie at `at`, with a second point
    // 0.001 degrees north, about 111 m away. Moving `at` therefore sets how far the outing is from
    // the track.
    const auto track_at = [](telemetry::Point at) -> telemetry::TrackHandle {
        return std::make_shared<const telemetry::Track>(
            at.lat, at.lon, std::vector<telemetry::Point>{at, {at.lat + 0.001, at.lon}},
            std::vector<telemetry::Sector>{{.name = std::nullopt, .start_point = at}}, "Circuit");
    };
    struct Case {
        const char* name;
        telemetry::TrackHandle track;
        bool positions;
        std::size_t dialogs;
        // Compared only when a dialog is expected, so the cases that open nothing leave it empty.
        const char* title = "";
    };
    // One degree of latitude is about 111 km, well past the 50 km at which an outing counts as
    // distant. The last case uses the same far track but gets no telemetry, so only the missing
    // position keeps the dialog away.
    for (const Case& c :
         {Case{"far", track_at({first.lat + 1.0, first.lon}), true, 1, "Data doesn't match track"},
          Case{"near", track_at(first), true, 0},
          Case{"no track", nullptr, true, 1, "No track loaded"},
          Case{"no position yet", track_at({first.lat + 1.0, first.lon}), false, 0}}) {
        SCOPED_TRACE(c.name);
        testing::RootWindow w;
        auto live = live_telemetry::create_live_outing(
            w.app, "Car 7", std::make_shared<live_telemetry::LiveEvents>(4),
            live_telemetry::CancellationToken{}, nullptr);
        // Comes before set_track, which works on the state installed here.
        install_track_state(w.app);
        if (c.track)
            track_state::set_track(CurrentTrack{.track = c.track, .source_path = std::nullopt},
                                   false, false, w.app);
        w.app.update(live, [&](LoadedOuting& state, kui::Context<LoadedOuting>&) {
            if (c.positions)
                state.telemetry = std::make_shared<const telemetry::TelemetryFile>(recorded);
        });
        // The second turn repeats the offer with nothing changed, so the count below shows that it
        // adds no further dialog.
        for (int turn = 0; turn < 2; ++turn) {
            live_telemetry::offer_live_track_choice(w.app, live);
            w.settle();
        }
        EXPECT_EQ(w.dialog_count(), c.dialogs);
        if (c.dialogs == 1) {
            EXPECT_EQ(w.dialog_title(), c.title);
        }
        // The mark follows the position and not the dialog: the near case is checked too, though
        // nothing opens. Without a position it stays false, so the check is not used up.
        EXPECT_EQ(live_telemetry::live_link(w.app, live)->track_checked, c.positions);
    }
}

// A recorded entry with a path to know it by. The name is not opened; the data comes from the
// shared recording.
TrackChoiceFile file_at(const char* name) {
    TrackChoiceFile choice = entry(std::nullopt, false);
    choice.record.path = name;
    return choice;
}

// The track step imports the files in the dialog's order; the live outing stays where it is.
TEST(TrackChoiceLive, LoadingATrackImportsTheFilesBesideALiveOutingInOrderAndNotTheOuting) {
    for (const bool chosen : {true, false}) {
        testing::RootFixture f;
        const auto track_file = f.folder.path() / "circuit.ktrck";
        // The track's finish is put at the recording's own first position, so the files lie at the
        // track once it is loaded.
        const auto first = *root::first_position(entry(std::nullopt, false).record.file);
        ASSERT_TRUE(telemetry::save_track_file(
            telemetry::Track(first.lat, first.lon, {first, {first.lat + 0.001, first.lon}},
                             {telemetry::Sector{.name = std::nullopt, .start_point = first}},
                             "Circuit"),
            track_file));
        // The track file itself is remembered, while the file request below is expected to start
        // in the folder that holds it.
        LastUsedFolders::remember(f.app, LastUsedFolderKind::Track, track_file);
        // Without an answer the file request counts as cancelled, which is the second round.
        if (chosen)
            f.dialog_answer = {track_file};
        (void)f.app.update_window(f.handle, [&](kui::Window& window, kui::App& app) {
            // The live entry stands between the two files, so the result shows both that it is
            // left out and that the order of the others survives.
            open_track_choice(false,
                              {file_at("a.ibt"), entry(std::nullopt, true), file_at("b.ibt")},
                              f.root().downgrade(), window, app);
        });
        f.settle();
        ASSERT_TRUE(f.click("Load a track\u2026"));
        f.settle();
        ASSERT_EQ(f.dialog_requests.size(), 1U);
        EXPECT_EQ(f.dialog_requests[0].title, "Load Track");
        EXPECT_EQ(f.dialog_requests[0].filter_name, "Track file (.ktrck)");
        EXPECT_EQ(f.dialog_requests[0].extensions, std::vector<std::string>{"ktrck"});
        EXPECT_EQ(f.dialog_requests[0].start_folder, f.folder.path());
        EXPECT_EQ(f.dialog_count(), 0U);
        // The dialog is closed in both rounds; only what was imported tells a cancelled request
        // from an answered one.
        if (!chosen) {
            EXPECT_TRUE(f.added.empty()) << "a cancelled track step imports nothing";
            continue;
        }
        ASSERT_EQ(f.added.size(), 2U);
        EXPECT_EQ(f.added[0].path, "a.ibt");
        EXPECT_EQ(f.added[1].path, "b.ibt");
        ASSERT_TRUE(f.app.global<GlobalTrack>().track);
        EXPECT_EQ(f.app.global<GlobalTrack>().track->track->name(), "Circuit");
    }
}

}  // namespace
}  // namespace kelvanor::desk
