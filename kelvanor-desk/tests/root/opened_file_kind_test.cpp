/*
 * Checks how a path is sorted into a kind of file and how a list of paths is split for opening.
 * The kind comes from the extension, or from the content when the extension says nothing. The
 * split puts telemetry into one batch and keeps the rest as single files.
 */
#include "kelvanor-desk/root/opened_file_kind.hpp"

#include <gtest/gtest.h>

#include "state/state_fixture.hpp"

namespace kelvanor::desk::root {
namespace {

TEST(OpenedFileKind, ExtensionsAreComparedWithoutRegardToCase) {
    struct Case {
        const char* name;
        OpenedFileKind kind;
    };
    const Case cases[] = {
        {"session.KLN", OpenedFileKind::Telemetry}, {"run.ibt", OpenedFileKind::Telemetry},
        {"run.Vbo", OpenedFileKind::Telemetry},     {"laps.csv", OpenedFileKind::Telemetry},
        {"circuit.ktrck", OpenedFileKind::Track},   {"desk.KLO", OpenedFileKind::Layout},
        {"pages.KPG", OpenedFileKind::Page},        {"mine.KWS", OpenedFileKind::Workspace},
        {"notes.txt", OpenedFileKind::Ignored},     {"no_extension", OpenedFileKind::Ignored},
    };
    for (const Case& c : cases) {
        // The folder does not exist, so these kinds come from the name alone, and an unreadable
        // file of unknown extension is simply ignored.
        EXPECT_EQ(opened_file_kind(std::filesystem::path("/nowhere") / c.name), c.kind) << c.name;
    }
}

TEST(OpenedFileKind, APiToolboxExportIsTelemetryWhateverItsExtension) {
    testing::TempFolder folder;
    // Both files end in .txt; the first line of the content alone tells them apart.
    const auto export_file = folder / "export.txt";
    testing::write_text(export_file, "PiToolboxVersionedASCIIDataSet\r\nVersion\t2\r\n");
    const auto note = folder / "note.txt";
    testing::write_text(note, "remember the tyre pressures\n");
    EXPECT_EQ(opened_file_kind(export_file), OpenedFileKind::Telemetry);
    EXPECT_EQ(opened_file_kind(note), OpenedFileKind::Ignored);
}

TEST(OpenPathsPlan, OtherKindsGoFirstInOrderThenTelemetryAsOneBatch) {
    const std::vector<std::filesystem::path> paths = {"/x/a.kln", "/x/b.kpg", "/x/c.csv",
                                                      "/x/d.txt"};
    // Of four paths, a.kln and c.csv form the batch. The unknown d.txt is not dropped but stays
    // among the single files after b.kpg.
    const OpenPathsPlan plan = plan_open_paths(paths);
    EXPECT_EQ(plan.single, (std::vector<std::filesystem::path>{"/x/b.kpg", "/x/d.txt"}));
    EXPECT_EQ(plan.telemetry_batch, (std::vector<std::filesystem::path>{"/x/a.kln", "/x/c.csv"}));
    const OpenPathsPlan none = plan_open_paths({});
    EXPECT_TRUE(none.single.empty());
    EXPECT_TRUE(none.telemetry_batch.empty());
}

}  // namespace
}  // namespace kelvanor::desk::root
