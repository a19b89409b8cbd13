// A restored outing extended again by the files it was extended by, read from real recordings.
#include "kelvanor-desk/files_panel/restored_extensions.hpp"

#include <gtest/gtest.h>

#include "files_panel/outing_menu.hpp"
#include "files_panel/panel_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

fs::path recording() {
    return fs::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
}

// Every call reads the file anew, so two outings opened from the same path hold separate
// TelemetryFile objects.
telemetry::FileHandle opened(const fs::path& path) {
    auto file = telemetry::open_telemetry_file(path);
    EXPECT_TRUE(file.has_value());
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*file));
}

// A failed read is kept as its error text and does not fail the test, so a list can mix readable
// and unreadable files.
OpenedExtension extension(const fs::path& path) {
    auto file = telemetry::open_telemetry_file(path);
    return {.path = path,
            .file = file ? std::expected<telemetry::TelemetryFile, std::string>(std::move(*file))
                         : std::unexpected(file.error().text())};
}

TEST(RestoredExtensions, AnExtensionThatFailsIsSkippedAndTheOthersApplyInOrder) {
    const telemetry::FileHandle outing = opened(recording());
    const std::uint64_t samples = outing->sample_count();
    const fs::path missing = fs::path(KELVANOR_TESTDATA_DIR) / "ibt/missing.ibt";
    const fs::path refused = fs::path(KELVANOR_TESTDATA_DIR) / "ibt/invalid_test_file.ibt";
    // The first and last entries each add the recording's samples once: samples, then 2 * samples,
    // then 3 * samples. The two failures between them neither stop the run nor appear in the
    // applied paths, and a path given twice is applied twice.
    const ExtendedOuting extended = apply_restored_extensions(
        outing,
        {extension(recording()), extension(missing), extension(refused), extension(recording())});
    EXPECT_EQ(extended.applied, (std::vector<fs::path>{recording(), recording()}));
    EXPECT_EQ(extended.file->sample_count(), 3 * samples);

    const ExtendedOuting none = apply_restored_extensions(outing, {extension(missing)});
    EXPECT_TRUE(none.applied.empty());
    // The handles are shared pointers, so this compares identity: with nothing applied, the same
    // file object comes back and not an equal copy.
    EXPECT_EQ(none.file, outing) << "the outing's own file, untouched";
}

// Extending an outing from its menu keeps the files it was extended by, the candidate's own
// extensions after it; a restored outing extended by them grows by as much and keeps them too.
TEST(RestoredExtensions, TheMenusExtensionIsKeptAndARestoredOutingIsExtendedAgain) {
    testing::PanelWindow w;
    testing::TemporaryFolder folder;
    const fs::path second_path = folder.path() / "second.ibt";
    // The copy has the same samples under another path, so the lists of paths below can tell the
    // two files apart.
    fs::copy_file(recording(), second_path);
    auto first = w.add(opened(recording()), "first");
    auto second = w.add(opened(second_path), "second");
    // An outing added from memory is given only a file and a name, so its path and earlier
    // extensions are set here by hand.
    w.app.update(second, [&](LoadedOuting& state, auto&) {
        state.path = second_path;
        state.extended_by = {recording()};
    });
    const std::uint64_t samples = w.app.read(first).telemetry->sample_count();
    extend_outing(first, second, w.handle, w.app);
    // The extension may land only after several rounds of settling. The loop ends once the sample
    // count changes, or after 200 rounds, when the expectation below reports the failure.
    for (int i = 0; i < 200 && w.app.read(first).telemetry->sample_count() == samples; ++i)
        w.settle();
    // The candidate's own path comes first, then the files it had been extended by.
    EXPECT_EQ(w.app.read(first).extended_by, (std::vector<fs::path>{second_path, recording()}));

    auto restored = w.add(opened(recording()), "restored");
    // The second path does not exist, so only one extension takes effect: the count doubles
    // instead of tripling, and the missing path is not kept in the list.
    extend_restored_outing(w.app, restored, {second_path, folder.path() / "gone.ibt"});
    for (int i = 0; i < 200 && w.app.read(restored).telemetry->sample_count() == samples; ++i)
        w.settle();
    EXPECT_EQ(w.app.read(restored).telemetry->sample_count(), 2 * samples);
    EXPECT_EQ(w.app.read(restored).extended_by, std::vector<fs::path>{second_path});
}

}  // namespace
}  // namespace kelvanor::desk
