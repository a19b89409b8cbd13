/*
 * Builds small MP4 files byte by byte and checks how find_native_box and read_box_header walk
 * through them. The helpers box and uuid_box assemble boxes in memory; the fixture writes them
 * back to back into a temporary file and reopens it as a BinaryFile. Results have two layers: the
 * outer one carries an input failure, the inner one is empty when nothing was found.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "telemetry_files/mp4/mp4_boxes.hpp"

namespace kelvanor::telemetry::mp4 {
namespace {

// Puts a 4-byte big-endian size and a 4-byte type before the payload. The size counts those 8
// header bytes, so a 4-byte payload gives 12. The type needs at least four characters, as four are
// read.
std::vector<std::uint8_t> box(const char* type, std::vector<std::uint8_t> payload) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size() + 8);
    std::vector<std::uint8_t> out = {
        static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
        static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(type[i]));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> uuid_box(std::array<std::uint8_t, 16> id,
                                   std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> inner(id.begin(), id.end());
    inner.insert(inner.end(), payload.begin(), payload.end());
    return box("uuid", inner);
}

class Mp4Boxes : public ::testing::Test {
  protected:
    // The process id keeps test processes running side by side from overwriting each other's file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kelvanor-mp4-boxes-" + std::to_string(::getpid()) + ".mp4");
    void TearDown() override { std::filesystem::remove(path); }

    BinaryFile write(const std::vector<std::vector<std::uint8_t>>& boxes) {
        std::ofstream out(path, std::ios::binary);
        for (const auto& b : boxes) {
            out.write(reinterpret_cast<const char*>(b.data()),
                      static_cast<std::streamsize>(b.size()));
        }
        out.close();
        return std::move(*BinaryFile::open(path));
    }
};

TEST_F(Mp4Boxes, FindsTelemetryBoxAmongOthers) {
    std::array<std::uint8_t, 16> other = native_box_id;
    other[0] ^= 1;
    const auto file = write({box("ftyp", {1, 2, 3, 4}), uuid_box(other, {9}), box("mdat", {5, 6}),
                             uuid_box(native_box_id, {7, 8, 9})});
    const auto found = find_native_box(file);
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->payload_length, 3u);
    // The three boxes ahead take 12, 25 and 10 bytes, and the matching box's own header and id
    // take 24, so its payload starts at 71.
    EXPECT_EQ((*found)->payload_offset, 12u + 25u + 10u + 24u);
}

TEST_F(Mp4Boxes, NotFoundWithoutFtypOrBox) {
    EXPECT_FALSE(find_native_box(write({box("moov", {1, 2, 3, 4}), uuid_box(native_box_id, {})}))
                     ->has_value());
    EXPECT_FALSE(find_native_box(write({box("ftyp", {1, 2, 3, 4}), box("mdat", {})}))->has_value());
    // A box smaller than its header ends the search instead of looping.
    auto tiny = box("ftyp", {1, 2, 3, 4});
    tiny.insert(tiny.end(), {0, 0, 0, 4, 'f', 'r', 'e', 'e'});
    EXPECT_FALSE(find_native_box(write({tiny}))->has_value());
}

TEST_F(Mp4Boxes, ShortFileIsAnInputFailure) {
    // Ten bytes: an 8-byte box and two stray bytes. The outer layer must hold an error here, not
    // an empty result.
    const auto result = find_native_box(write({{0, 0, 0, 8, 'f', 't', 'y', 'p', 0, 0}}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to fill whole buffer");
}

TEST_F(Mp4Boxes, ReadsLargeAndToEndSizes) {
    std::vector<std::uint8_t> large = {0, 0, 0, 1, 'm', 'd', 'a', 't', 0,
                                       0, 0, 0, 0, 0,   0,   18,  1,   2};
    std::vector<std::uint8_t> to_end = {0, 0, 0, 0, 'f', 'r', 'e', 'e', 1, 2, 3};
    const auto file = write({box("ftyp", {0, 0, 0, 0}), large, to_end});
    // The second box starts at 12. Its size field of 1 points to the 64-bit size after the type,
    // which is 18, so the header is 16 bytes long.
    auto header = read_box_header(file, 12, 12 + 18 + 11);
    ASSERT_TRUE(header.has_value() && header->has_value());
    EXPECT_EQ((*header)->size, 18u);
    EXPECT_EQ((*header)->header_length, 16u);
    header = read_box_header(file, 30, 41);
    // A size field of 0 means the box runs to the end: 41 - 30 = 11.
    EXPECT_EQ((*header)->size, 11u);
    EXPECT_TRUE((*header)->is("free"));
    // From 36 there are 5 bytes left, too few for a header.
    EXPECT_FALSE(read_box_header(file, 36, 41)->has_value());
}

}  // namespace
}  // namespace kelvanor::telemetry::mp4
