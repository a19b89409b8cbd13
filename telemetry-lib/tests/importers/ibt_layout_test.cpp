/*
 * Checks the reading of IBT recordings from the small pieces up to a whole file: finding variables
 * by name, decoding text fields, turning doubles into integers, and reading the header and columns
 * of a real recording. The larger tests open the file with IbtFile::open, then call read_columns,
 * which returns one column per variable and sets the record count. One of them reads the same file
 * as raw bytes and compares the columns with those.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "telemetry-lib/telemetry_files/importers/ibt/ibt_layout.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_variable_lookup.hpp"
#include "telemetry-lib/util/saturating_integer.hpp"
#include "telemetry_files/importers/ibt/ibt_records.hpp"

namespace kelvanor::telemetry {
namespace {

const std::string testdata = KELVANOR_TESTDATA_DIR;

// Only the name is set, since the lookup tests compare nothing else; the position in the list is
// the index the lookup returns.
std::vector<IbtVariableHeader> named(std::initializer_list<const char*> names) {
    std::vector<IbtVariableHeader> variables;
    for (const char* name : names) {
        IbtVariableHeader header;
        header.name = name;
        variables.push_back(header);
    }
    return variables;
}

TEST(IbtVariableLookup, ExactNamesAndFallbacks) {
    EXPECT_FALSE(find_ibt_variable({}, "Speed"));
    auto variables = named({"speed", "SPEED", "SpeedX", "Speed", "Speed", "Yaw", "YawNorth"});
    // Case must match, so the first two entries are passed over, and of the two equal names the
    // earlier one, at index 3, wins.
    EXPECT_EQ(find_ibt_variable(variables, "Speed"), 3u);
    // The fallback name counts just when the first lookup found nothing: YawNorth at 6 is kept
    // although Yaw stands earlier, at 5.
    EXPECT_EQ(find_ibt_variable_or(find_ibt_variable(variables, "YawNorth"), variables, "Yaw"), 6u);
    auto only_yaw = named({"Yaw"});
    EXPECT_EQ(find_ibt_variable_or(find_ibt_variable(only_yaw, "YawNorth"), only_yaw, "Yaw"), 0u);
    EXPECT_FALSE(find_ibt_variable_or(std::nullopt, named({"Lat"}), "Yaw"));
}

TEST(IbtLayout, TextFieldsStopAtZeroAndAreTrimmed) {
    const std::uint8_t field[8] = {' ', 'S', 'p', 'e', 'e', 'd', 0, 'x'};
    EXPECT_EQ(decode_ibt_text(field), "Speed");
    const std::uint8_t bad[4] = {'a', 0xFF, 'b', ' '};
    // The byte 0xFF is not valid UTF-8 and becomes the replacement character, EF BF BD. The
    // expected text is split in two because a b right after \xBD would be read as another hex
    // digit.
    EXPECT_EQ(decode_ibt_text(bad),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(IbtSampleValue, IntegersTruncateTowardZeroAndSaturate) {
    EXPECT_EQ(saturating_integer(-2.9), -2);
    EXPECT_EQ(saturating_integer(2.9), 2);
    EXPECT_EQ(saturating_integer(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_integer(-1e300), std::numeric_limits<std::int64_t>::min());
    // NaN has no nearest integer, so it is given the fixed result 0.
    EXPECT_EQ(saturating_integer(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(IbtRecords, ReadsTheRealRecordingColumnByColumn) {
    auto file = IbtFile::open(testdata + "/ibt/amg.ibt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->header().version, 2);
    EXPECT_EQ(file->header().tick_rate, 60);
    EXPECT_EQ(file->header().record_length, 1039);
    EXPECT_EQ(file->header().first_record_offset, 52080);
    EXPECT_EQ(file->variables().size(), 267u);
    std::size_t records = 0;
    auto columns = file->read_columns(records);
    ASSERT_TRUE(columns);
    EXPECT_EQ(records, 3371u);
    auto rpm = find_ibt_variable(file->variables(), "RPM");
    ASSERT_TRUE(rpm);
    // The column is found by the variable's index, as columns stand in the order of the variable
    // headers. The values are kept as doubles, hence the tolerance on the decimal figure.
    EXPECT_NEAR((*columns)[*rpm].floats.at(1001), 991.8974, 1e-4);
}

// Records are decoded in blocks on several threads: every value of every
// record, across all block boundaries, must be the one in the file's bytes.
TEST(IbtRecords, EveryRecordOfEveryBlockHoldsTheFileBytes) {
    const std::string path = testdata + "/ibt/amg.ibt";
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto file = IbtFile::open(path);
    ASSERT_TRUE(file);
    std::size_t records = 0;
    auto columns = file->read_columns(records);
    ASSERT_TRUE(columns);
    const std::size_t first = static_cast<std::size_t>(file->header().first_record_offset);
    const std::size_t length = static_cast<std::size_t>(file->header().record_length);
    std::size_t compared = 0;
    for (std::size_t v = 0; v < file->variables().size(); ++v) {
        const IbtVariableHeader& variable = file->variables()[v];
        for (std::size_t k = 0; k < records; ++k) {
            // Record k starts at first + k * length: with the header values of this recording,
            // record 1 starts at 52080 + 1039 = 53119, and the variable's offset is added to that.
            const char* at = bytes.data() + first + k * length + variable.offset;
            if (variable.type_code == 5) {
                double value;
                std::memcpy(&value, at, 8);
                // Comparing bit patterns lets a NaN match itself and tells -0.0 from 0.0, which
                // comparing the doubles would not.
                ASSERT_EQ(std::bit_cast<std::uint64_t>((*columns)[v].floats[k]),
                          std::bit_cast<std::uint64_t>(value))
                    << variable.name << " at " << k;
            } else if (variable.type_code == 2) {
                std::int32_t value;
                std::memcpy(&value, at, 4);
                ASSERT_EQ((*columns)[v].integers[k], value) << variable.name << " at " << k;
            } else {
                // Variables of other type codes are left out and not counted.
                continue;
            }
            ++compared;
        }
    }
    // Guards against a loop that compared next to nothing. Each variable compared adds one count
    // per record, so at least eleven variables must have been of the two types checked.
    EXPECT_GT(compared, 10u * records);
}

TEST(IbtRecords, RefusesHeadersThatCannotBeRead) {
    auto invalid = IbtFile::open(testdata + "/ibt/invalid_test_file.ibt");
    ASSERT_FALSE(invalid);
    // The kind separates a file that opens but has an unusable header from one that cannot be
    // opened, whose text is the system's own message.
    EXPECT_EQ(invalid.error().kind, IbtReadProblem::Kind::InvalidHeader);
    auto missing = IbtFile::open(testdata + "/ibt/no_such_file.ibt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IbtReadProblem::Kind::Io);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

}  // namespace
}  // namespace kelvanor::telemetry
