/*
 * Checks that payloads in two older layouts still load as a TelemetryFile, and that damaged ones
 * give the expected error text. version1_payload and legacy_payload write the bytes by hand, field
 * by field, so the order of their calls is the layout itself. read_payload compresses such bytes
 * into a temporary kln file and runs the real reader on it. The last two tests call the column
 * decoding and unit mapping helpers directly, without a file.
 */
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry_files/kln/optional_column.hpp"

namespace kelvanor::telemetry {
namespace {

using native_test::Bytes;
using native_test::PayloadBuilder;
using native_test::TempPath;

// The temporary file is removed on return, so the tests query the result after its path is gone.
std::expected<TelemetryFile, NativeFileError> read_payload(const Bytes& payload) {
    TempPath path("older.kln");
    path.write(native_test::kln_file_bytes(payload));
    return read_native_file(path.path());
}

// Writes a tagged version 1 payload with two rows. In the masked columns all presence bytes come
// first, then values for the present rows, so an absent row takes no value bytes. The parameters
// let a test plant a bad presence flag or another source number.
Bytes version1_payload(std::uint8_t position_flag = 0, std::uint8_t source = 4) {
    PayloadBuilder p;
    p.text("KLN2").u8(1);
    p.u8(1).string("Old run");
    p.u8(0);  // start time
    // positions: row 0 absent, row 1 present
    p.u64(2).u8(position_flag).u8(1).f64(47.5).f64(15.25);
    // A present row 0 needs a second latitude and longitude pair; without it the speed column
    // would be read from the wrong place.
    if (position_flag == 1) {
        p.f64(47.0).f64(15.0);
    }
    p.masked({1, 1}, {10.0, 11.0});  // speed
    p.masked({0, 1}, {90.0});        // heading
    p.floats({0.0, 0.5});            // time column
    p.masked({1, 1}, {0.0, 5.0});    // distance
    p.u64(1)
        .string("rpm")
        .u8(11)
        .u8(0)
        .u64(2)
        .u8(1)
        .u8(1)
        .fixed(std::int64_t{3000})
        .fixed(std::int64_t{3100});
    p.u8(0).u8(0);  // finish point, video times
    p.u64(0);       // metadata
    p.u8(0).u8(source);
    return p.bytes;
}

TEST(OlderPayloads, Version1StandardColumnsBecomeChannels) {
    const auto file = read_payload(version1_payload());
    ASSERT_TRUE(file.has_value()) << file.error().text();
    EXPECT_EQ(file->channels(), (std::vector<ChannelName>{{"kln", "latitude"},
                                                          {"kln", "longitude"},
                                                          {"kln", "speed"},
                                                          {"kln", "heading"},
                                                          {"kln", "distance"},
                                                          {"kln", "rpm"}}));
    EXPECT_EQ(file->mandatory_channel_names(), MandatoryChannelNames::for_system("kln"));
    // One presence byte covers the whole point, so latitude and longitude are absent together. The
    // two numbers are a row range with both ends included: (1, 1) gives a single row, found at
    // index 0 of the result.
    EXPECT_FALSE(file->channel_values_in({"kln", "latitude"}, 0, 0)->is_present(0));
    EXPECT_FALSE(file->channel_values_in({"kln", "longitude"}, 0, 0)->is_present(0));
    EXPECT_EQ(file->channel_values_in({"kln", "latitude"}, 1, 1)->optional_float(0), 47.5);
    EXPECT_EQ(file->channel_values_in({"kln", "longitude"}, 1, 1)->optional_float(0), 15.25);
    EXPECT_EQ(file->channel_unit({"kln", "rpm"}), CanonicalUnit::Rpm);
    EXPECT_EQ(file->channel_values_in({"kln", "rpm"}, 1, 1)->optional_int(0), 3100);
    // Source number 4 reads as Other here, but as Csv in the legacy record, so the two layouts
    // need separate mappings.
    EXPECT_EQ(file->source(), TelemetrySource::Other);
    EXPECT_EQ(file->display_name(), "Old run");
    EXPECT_TRUE(file->events().empty());
}

TEST(OlderPayloads, Version1Faults) {
    EXPECT_EQ(read_payload(version1_payload(2)).error().text(),
              "IO Error: invalid option<Point> presence flag");
    Bytes cut = version1_payload();
    // Drops the last two single-byte fields, so the reader runs out of input at the very end of
    // the payload.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(read_payload(cut).error().text(), "IO Error: failed to fill whole buffer");
}

// Writes the layout without the KLN2 tag. Here each presence tag stands right before its own
// value, not in a block ahead of the column. One channel is made per entry in units, named c0, c1
// and so on.
Bytes legacy_payload(std::uint32_t source_index,
                     const std::vector<std::optional<std::string>>& units) {
    Bytes out;
    compact_binary::Writer w(out);
    w.optional_text(std::string("Legacy"));
    w.optional_tag(true);
    w.i64(-1);
    // positions: one present, one absent
    w.length(2);
    w.optional_tag(true);
    w.f64(1.0);
    w.f64(2.0);
    w.optional_tag(false);
    for (int column = 0; column < 2; ++column) {  // speed, heading
        w.length(2);
        w.optional_f64(3.0);
        w.optional_f64(std::nullopt);
    }
    w.length(2);
    w.f64(0.0);
    w.f64(1.0);
    w.length(2);  // distance
    w.optional_f64(0.0);
    w.optional_f64(4.0);
    w.length(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        w.text("c" + std::to_string(i));
        w.optional_text(units[i]);
        // Even channels hold floats and odd ones integers; the variant written here must agree
        // with the values that follow, or the rest of the record is misread.
        w.variant(i % 2 == 0 ? 1 : 0);
        w.length(2);
        if (i % 2 == 0) {
            w.optional_f64(1.5);
            w.optional_f64(std::nullopt);
        } else {
            w.optional_tag(true);
            w.i64(-7);
            w.optional_tag(false);
        }
    }
    w.optional_tag(false);  // finish point
    w.optional_tag(false);  // video times
    w.length(1);
    w.text("k");
    w.text("v");
    w.boolean(true);
    w.variant(source_index);
    out.push_back(0xEE);  // bytes after the record are ignored
    return out;
}

TEST(OlderPayloads, LegacyRecordIsConverted) {
    const auto file =
        read_payload(legacy_payload(4, {std::string("km/h"), std::string("zorks"), std::nullopt}));
    ASSERT_TRUE(file.has_value()) << file.error().text();
    EXPECT_EQ(file->source(), TelemetrySource::Csv);  // declaration order: CSV is 4 here
    // A known unit text gets its own kind, an unknown one becomes Custom, and a missing one None.
    EXPECT_EQ(file->channel_unit({"kln", "c0"}), CanonicalUnit::Speed);
    EXPECT_EQ(file->channel_unit({"kln", "c1"}), CanonicalUnit::Custom);
    EXPECT_EQ(file->channel_unit({"kln", "c2"}), CanonicalUnit::None);
    EXPECT_EQ(file->channel_values_in({"kln", "c1"}, 0, 0)->optional_int(0), -7);
    EXPECT_EQ(file->channel_values_in({"kln", "latitude"}, 0, 0)->optional_float(0), 1.0);
    EXPECT_FALSE(file->channel_values_in({"kln", "latitude"}, 1, 1)->is_present(0));
    // The stored start time is -1, one microsecond before the 1970 epoch, hence second 86399 of
    // the previous day with 999999000 nanoseconds.
    EXPECT_EQ(file->start_time(), (DateTime{1969, 12, 31, 86399, 999999000}));
    EXPECT_TRUE(file->is_exact());
    EXPECT_EQ(read_payload(legacy_payload(5, {}))->source(), TelemetrySource::Other);
}

TEST(OlderPayloads, UndecodableLegacyRecordIsNotAFile) {
    Bytes bad = legacy_payload(4, {});
    // The first byte dropped is the ignored trailing one, so the cut takes two bytes from the
    // record itself.
    bad.resize(bad.size() - 3);
    EXPECT_EQ(read_payload(bad).error().text(), "Invalid file format");
    // A source index out of range must fail like a cut record, not fall back to Other.
    EXPECT_EQ(read_payload(legacy_payload(7, {})).error().text(), "Invalid file format");
}

TEST(OptionalColumn, DecodesPresenceAndPayload) {
    const std::vector<double> two = {1.5, 2.5};
    // Values are handed out in order to the rows flagged 1: row 1 gets 1.5 and row 3 gets 2.5.
    const auto decoded =
        kln::decode_optional_column<double>(std::vector<std::uint8_t>{0, 1, 0, 1}, two, "f64");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (std::vector<std::optional<double>>{std::nullopt, 1.5, std::nullopt, 2.5}));
    // With no rows the two unused values are left over, which is not an error.
    EXPECT_TRUE(
        kln::decode_optional_column<double>(std::vector<std::uint8_t>{}, two, "f64")->empty());
    const std::vector<std::int64_t> one = {4};
    // Two present rows but one value: the type name passed in ends up in the message.
    EXPECT_EQ(kln::decode_optional_column<std::int64_t>(std::vector<std::uint8_t>{1, 1}, one, "i64")
                  .error(),
              "missing i64 payload value");
    const std::vector<Point> points = {{1, 2}};
    EXPECT_EQ(
        kln::decode_optional_column<Point>(std::vector<std::uint8_t>{2}, points, "Point").error(),
        "invalid option<Point> presence flag");
}

TEST(OptionalColumn, LegacyChannelMapping) {
    EXPECT_EQ(kln::map_legacy_channel("a", std::nullopt).unit, ConcreteUnit::none());
    EXPECT_EQ(kln::map_legacy_channel("a", std::string("")).unit.kind(), CanonicalUnit::None);
    EXPECT_EQ(kln::map_legacy_channel("a", std::string("??")).unit.kind(), CanonicalUnit::Custom);
    EXPECT_EQ(kln::map_legacy_channel("a", std::string("km/h")).name, ChannelName("kln", "a"));
}

}  // namespace
}  // namespace kelvanor::telemetry
