/*
 * Checks how the workbook stream is taken out of an xls compound document, and how its records are
 * then scanned. Good containers come from a stored fixture and from the test workbook writer;
 * damaged ones are made by altering the writer's bytes, saving them through written and reading
 * them back by path. The record scanner is given a hand-made stream directly, with no container
 * around it.
 */
#include "telemetry_files/importers/pi/compound_document.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "lmu_fixture.hpp"
#include "support/xls_workbook_writing.hpp"
#include "telemetry_files/importers/pi/xls_record_cells.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::XlsFixtureCell;
using testing::XlsFixtureSheet;

const std::string fixtures = std::string(KELVANOR_TEST_SOURCE_DIR) + "/fixtures/pi/";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string written(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = testing::temporary_path(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The type is stored low byte first: 0x09 then 0x08 gives 0x0809, the record that begins a
// workbook stream.
std::uint16_t first_record_type(const std::vector<std::uint8_t>& stream) {
    return static_cast<std::uint16_t>(stream.at(0) | stream.at(1) << 8);
}

// A workbook of LibreOffice keeps its small stream in the mini stream; the
// test writer's lies in whole sectors.
TEST(CompoundDocument, ReadsTheWorkbookStreamFromEitherKindOfSector) {
    auto small = read_workbook_stream(fixtures + "pi_workbook.xls");
    ASSERT_TRUE(small) << small.error();
    // Below the 4096 bytes at which a compound document moves a stream into whole sectors, which
    // is why this fixture exercises the mini stream.
    EXPECT_EQ(small->size(), 3419u);
    EXPECT_EQ(first_record_type(*small), 0x0809);

    const std::string path = testing::write_xls_workbook(
        testing::temporary_path("sectors.xls"), {{"Sheet", 0, 0, {{XlsFixtureCell::of(1.0)}}}});
    auto large = read_workbook_stream(path);
    ASSERT_TRUE(large) << large.error();
    EXPECT_EQ(large->size(), 4096u);
    EXPECT_EQ(first_record_type(*large), 0x0809);
}

TEST(CompoundDocument, RefusesContainersThatDoNotHoldTheirStream) {
    const std::vector<std::uint8_t> good = bytes_of(testing::write_xls_workbook(
        testing::temporary_path("good.xls"), {{"Sheet", 0, 0, {{XlsFixtureCell::of(1.0)}}}}));
    // The allocation table is sector 0, at byte 512; the stream starts at sector 2.
    std::vector<std::uint8_t> looping = good;
    // Entry 3 of the table, at byte 512 + 12 = 524, is made to name sector 2 as its successor, so
    // the chain runs 2, 3, 2 and has no end. The reader has to notice this instead of following
    // it.
    const std::uint32_t back_to_start = 2;
    std::memcpy(looping.data() + 512 + 4 * 3, &back_to_start, 4);
    std::vector<std::uint8_t> cut = good;
    // Takes two sectors of 512 bytes off the end, while the allocation table still describes the
    // full length.
    cut.resize(good.size() - 1024);
    // Longer than the 512-byte header, so it is refused for its content and not merely for being
    // short.
    std::vector<std::uint8_t> text(600, 'x');
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
             {"looping", looping}, {"cut", cut}, {"text", text}}) {
        auto stream = read_workbook_stream(written(name + ".xls", bytes));
        ASSERT_FALSE(stream) << name;
        EXPECT_EQ(stream.error(), "the compound document is damaged") << name;
    }
}

TEST(XlsRecordCells, RefusesSheetsOutsideTheStream) {
    // A globals beginning, a sheet entry pointing far past the end, an end.
    std::vector<std::uint8_t> stream = {0x09, 0x08, 0x02, 0x00, 0x00, 0x06,  //
                                        0x85, 0x00, 0x08, 0x00, 0x00, 0x10,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                        0x0A, 0x00, 0x00, 0x00};
    // Each record is a two-byte type, a two-byte length and its payload. The sheet entry's payload
    // starts with the offset 00 10 00 00, which is 4096, while the stream has 22 bytes.
    auto cells = scan_xls_record_cells(stream);
    ASSERT_FALSE(cells);
    EXPECT_EQ(cells.error(), "the workbook stream is damaged");
    // The last record keeps its type but loses its length field.
    stream.resize(stream.size() - 2);
    EXPECT_FALSE(scan_xls_record_cells(stream)) << "a record running past the end";
}

}  // namespace
}  // namespace kelvanor::telemetry
