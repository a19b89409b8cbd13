#include "kelvanor-desk/orsolt_cloud/cloud_import_rules.hpp"

#include "support/temporary_folder.hpp"

#include "telemetry-lib/track/track_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace kelvanor::desk {
namespace {

namespace transfers = application::records::cloud_transfers;

TEST(ImportRules, EachKindAcceptsItsOwnExtensionsWithoutCase) {
    struct Case {
        std::uint8_t kind;
        const char* file;
        const char* refusal;  // null: accepted
    };
    const Case cases[] = {
        {1, "run.KLN", nullptr},
        {2, "run.duckdb", nullptr},
        {2, "a.b.Vbo", nullptr},
        {0, "spa.KTRCK", nullptr},
        {1, "run.akln", ".akln is not accepted for this import."},
        {0, "run.akln", ".akln is not accepted for this import."},
        {2, "track.ktrck", ".ktrck is not accepted for this import."},
        {0, "run.kln", ".kln is not accepted for this import."},
        {1, "README", ". is not accepted for this import."},
        {1, ".kln", ". is not accepted for this import."},
        {2, "run.", ". is not accepted for this import."},
        {2, "run.IBT\xff", ". is not accepted for this import."},
    };
    for (const Case& c : cases) {
        const auto checked = check_import_extension(c.kind, c.file);
        if (c.refusal) {
            ASSERT_FALSE(checked) << c.file;
            EXPECT_EQ(checked.error(), c.refusal) << c.file;
        } else {
            EXPECT_TRUE(checked) << c.file;
        }
    }
    EXPECT_TRUE(path_extension_is("clip.MP4", "mp4"));
    EXPECT_FALSE(path_extension_is("clip.mp4x", "mp4"));
    EXPECT_FALSE(path_extension_is(".mp4", "mp4"));
}

TEST(ImportRules, UploadNamesKeepTheSourcesExtensionAsWritten) {
    struct Case {
        const char* display;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"Lap: 1/2 . .", "x.VBO", "Lap_ 1_2.VBO"},
        {"...", "x.vbo", "described.vbo"},
        {"   ", "x.vbo", "described.vbo"},
        {" \t ", "x.vbo", "_.vbo"},  // a tab is a control character, made visible
        {"Morning run", "README", "Morning run"},
        {"Morning run", "x.", "Morning run."},
        {"Morning run", ".kln", "Morning run"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upload_file_name(c.display, c.source, "described.vbo"), c.expected) << c.display;
    }
}

TEST(ImportRules, ATrackIsNamedByItsFileThenItsStemThenAFixedName) {
    testing::TemporaryFolder folder;
    const auto stored = folder.path() / "circuit.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(
        telemetry::Track(47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
                         {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
                         "  Spa \t"),
        stored));
    const auto unreadable = folder.path() / "Monza.ktrck";
    std::ofstream(unreadable) << "not a track";

    const auto name_of = [](const transfers::TrackChoice& choice) {
        return std::get<transfers::NewTrack>(choice.value).name;
    };
    EXPECT_EQ(embedded_track_name(stored), "Spa");
    EXPECT_EQ(name_of(track_choice_for_file(stored)), "Spa");
    EXPECT_EQ(embedded_track_name(unreadable), std::nullopt);
    EXPECT_EQ(name_of(track_choice_for_file(unreadable)), "Monza");
    EXPECT_EQ(name_of(track_choice_for_file(folder.path() / "")), "Imported Track");
    EXPECT_EQ(file_label(folder.path() / "run.kln"), "run.kln");
    EXPECT_EQ(file_label("run\xff.kln"), "selected file");
    EXPECT_EQ(file_label(""), "selected file");
}

}  // namespace
}  // namespace kelvanor::desk
