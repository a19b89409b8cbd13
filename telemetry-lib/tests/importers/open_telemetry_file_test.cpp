/*
 * Checks which reader open_telemetry_file picks for a path, and what it reports when no reader
 * fits or the chosen one fails. Cases pass a path to outcome, which folds a success or an error
 * into one string, so a table can state either. Inputs are test data, renamed copies, or text
 * written to a temporary path. Renaming sets the two signals, extension and content, against each
 * other.
 */
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lmu_fixture.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::telemetry {
namespace {

const std::string testdata = KELVANOR_TESTDATA_DIR;
const std::string fixtures = std::string(KELVANOR_TEST_SOURCE_DIR) + "/fixtures/pi/";

std::string outcome(const std::filesystem::path& path) {
    auto file = open_telemetry_file(path);
    return file ? "source " + std::string(telemetry_source_name(file->source()))
                : file.error().text();
}

std::string copy_as(const std::string& from, const std::string& name) {
    std::string to = testing::temporary_path(name);
    // Without overwrite_existing, copy_file fails when an earlier run left the target behind.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

std::string write_text(const std::string& name, const std::string& text) {
    std::string path = testing::temporary_path(name);
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps newlines and zero bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const std::string pi_export =
    "PiToolboxVersionedASCIIDataSet\n{ChannelBlock}\nTime\tTime\n0\t0\n1\t0\n"
    "Time\tGPS Latitude\n0\t48\n1\t48.001\nTime\tGPS Longitude\n0\t11\n1\t11\n";

TEST(OpenTelemetryFile, OpensTheRealFilesAndRefusesTheDamagedOnes) {
    struct Case {
        std::string file;
        std::string outcome;
    };
    for (const Case& c : std::vector<Case>{
             {"ibt/amg.ibt", "source IBT"},
             {"ibt/valid_test_file.ibt", "source IBT"},
             {"ibt/live_test_file.ibt", "IBT error: Missing required channel: Lat"},
             {"ibt/invalid_test_file.ibt", "IBT error: Invalid header data"},
             {"vbo/25IR05_RdAm_FP1_Run05_TL.vbo", "source VBO"},
             {"vbo/25IR05_RdAm_FP1_Run01_KO.vbo", "source VBO"},
         }) {
        EXPECT_EQ(outcome(testdata + "/" + c.file), c.outcome) << c.file;
    }
}

TEST(OpenTelemetryFile, ChoosesByExtensionInAnyCase) {
    EXPECT_EQ(outcome(copy_as(testdata + "/ibt/amg.ibt", "LAP1.IBT")), "source IBT");
    EXPECT_EQ(outcome(copy_as(testdata + "/ibt/amg.ibt", "lap1.Ibt")), "source IBT");
    EXPECT_EQ(outcome(testing::temporary_path("missing.ibt")), "File not found");
    // The same IBT bytes match nothing without an extension, so content alone does not select that
    // reader.
    EXPECT_EQ(outcome(copy_as(testdata + "/ibt/amg.ibt", "noextension")),
              "Not matching any file type");
    // The second row is needed: a failing last line is dropped, so on its own the bad time would
    // go unreported.
    EXPECT_EQ(
        outcome(write_text("damaged.vbo", "[column names]\nsats time\n[data]\n1 246000\n1 1\n")),
        "VBO error: Invalid time format '246000' (expected HHMMSS.sss)");
    EXPECT_EQ(outcome(write_text("empty.csv", "")).substr(0, 11), "CSV error: ");
    EXPECT_EQ(outcome(write_text("short.akln", "AK")),
              "AKLN error: IO error: failed to fill whole buffer");
    EXPECT_EQ(outcome(copy_as(fixtures + "pi_workbook.xls", "run.XLS")), "source PI");
    // A workbook that can be read but holds no Pi data counts as no match, not as a Pi error.
    EXPECT_EQ(outcome(copy_as(fixtures + "not_pi_workbook.xls", "other.xls")),
              "Not matching any file type");
    EXPECT_TRUE(outcome(write_text("notes.xls", pi_export))
                    .starts_with("PI error: Failed to read PI workbook"))
        << "xls files are never probed";
    std::string database = testing::temporary_path("other.duckdb");
    testing::write_database(database, {"CREATE TABLE t (x INTEGER)"});
    EXPECT_EQ(outcome(database), "LMU error: Not a Le Mans Ultimate data file");
}

TEST(OpenTelemetryFile, ContentWinsOverTheExtension) {
    EXPECT_EQ(outcome(write_text("laps.csv", pi_export)), "source PI");
    // The identifier alone commits the file to the Pi reader: its failure is final, with no second
    // attempt as CSV.
    EXPECT_EQ(outcome(write_text("broken.csv", "PiToolboxVersionedASCIIDataSet and nothing else")),
              "PI error: No data samples found in file");
    std::string utf16 = "\xFF\xFE";
    // Widening to UTF-16 puts a zero byte after every character, which breaks up the identifier in
    // the stored bytes.
    for (char c : pi_export) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(outcome(write_text("wide.txt", utf16)), "Not matching any file type");

    auto source = read_ibt_file(testdata + "/ibt/valid_test_file.ibt");
    ASSERT_TRUE(source);
    std::string native = testing::temporary_path("outing.kln");
    ASSERT_TRUE(write_native_file(*source, native));
    // Neither .bin nor .csv names the native format, so both copies have to be recognised by
    // content.
    EXPECT_EQ(outcome(copy_as(native, "outing.bin")), "source IBT")
        << "a native file keeps its source kind";
    EXPECT_EQ(outcome(copy_as(native, "outing.csv")), "source IBT");
}

}  // namespace
}  // namespace kelvanor::telemetry
