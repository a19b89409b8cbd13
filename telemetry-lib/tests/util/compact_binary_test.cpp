/*
 * Fixes the compact binary form byte by byte and checks how reading fails on bad input. A Writer
 * appends to a byte vector; a Reader walks over such bytes under a Profile, whose budget limits
 * the nominal size of what is decoded. Each read gives either a value or a DecodeFault with a kind
 * and a number, such as the marker refused or the count of bytes missing. The record tests build
 * on these primitives for events, units, channel names and value columns.
 */
#include "telemetry-lib/util/compact_binary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "support/recorded_chunk_writing.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::compact_binary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The Writer fills the local vector directly and gets no finishing call, so whatever the callback
// writes must be in the vector once it returns.
Bytes encode(const std::function<void(Writer&)>& write) {
    Bytes out;
    Writer writer(out);
    write(writer);
    return out;
}

TEST(CompactBinary, VariableLengthIntegersUseTheShortestForm) {
    struct Case {
        std::uint64_t value;
        Bytes bytes;
    };
    // Values up to 250 are a single byte. From 251 on a marker comes first, then the value in
    // little-endian order: FB with two bytes, FC with four, FD with eight. So 251 itself is FB FB
    // 00, and 65536 is FC 00 00 01 00. The rows sit on both sides of each change of width.
    const Case cases[] = {
        {0, {0x00}},
        {250, {0xFA}},
        {251, {0xFB, 0xFB, 0x00}},
        {65535, {0xFB, 0xFF, 0xFF}},
        {65536, {0xFC, 0x00, 0x00, 0x01, 0x00}},
        {4294967295, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF}},
        {4294967296, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        // Lengths share the form of other unsigned integers, so what length() writes can be read
        // with u64().
        EXPECT_EQ(encode([&](Writer& w) { w.length(c.value); }), c.bytes) << c.value;
        Reader reader(c.bytes, Profile::unbounded());
        EXPECT_EQ(reader.u64(), c.value);
        EXPECT_EQ(reader.consumed(), c.bytes.size());
    }
}

TEST(CompactBinary, SignedIntegersAreZigZagMapped) {
    struct Case {
        std::int64_t value;
        Bytes bytes;
    };
    // A value n of zero or more maps to 2n and a negative one to -2n - 1, so small values of
    // either sign stay short. 63 becomes 126, or 7E; -126 becomes 251, the first to need a marker.
    // The smallest 64-bit value maps to the largest unsigned one, hence eight FF bytes.
    const Case cases[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-2, {0x03}},
        {63, {0x7E}},
        {-126, {0xFB, 0xFB, 0x00}},
        {std::numeric_limits<std::int64_t>::min(),
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode([&](Writer& w) { w.i64(c.value); }), c.bytes) << c.value;
        Reader reader(c.bytes, Profile::unbounded());
        EXPECT_EQ(reader.i64(), c.value);
    }
    const Bytes max_bytes =
        encode([](Writer& w) { w.i64(std::numeric_limits<std::int64_t>::max()); });
    Reader max(max_bytes, Profile::unbounded());
    EXPECT_EQ(max.i64(), std::numeric_limits<std::int64_t>::max());
}

TEST(CompactBinary, LongerFormsReadAsTheSameValue) {
    // The writer would emit a single 07 here. Readers accept the longer form too, so equal values
    // need not have equal bytes.
    const Bytes seven = {0xFB, 0x07, 0x00};
    Reader reader(seven, Profile::unbounded());
    EXPECT_EQ(reader.u32(), 7u);
}

TEST(CompactBinary, MarkersWiderThanTheFieldAreRefused) {
    // The value 7 would fit in 32 bits, but the marker FD announces eight bytes, and width is
    // judged by the marker alone.
    const Bytes wide_seven = {0xFD, 7, 0, 0, 0, 0, 0, 0, 0};
    Reader as_revision(wide_seven, Profile::unbounded());
    EXPECT_EQ(as_revision.u32().error().kind, FaultKind::InvalidIntegerMarker);
    Reader as_id(wide_seven, Profile::unbounded());
    EXPECT_EQ(as_id.u64(), 7u);
    for (std::uint8_t marker : {std::uint8_t{254}, std::uint8_t{255}}) {
        // Zero bytes follow the marker so that the fault can come only from the marker and not
        // from input that ends too early.
        const Bytes bytes = {marker, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Reader reader(bytes, Profile::unbounded());
        const auto fault = reader.u64().error();
        EXPECT_EQ(fault.kind, FaultKind::InvalidIntegerMarker);
        EXPECT_EQ(fault.value, marker);
    }
}

TEST(CompactBinary, SixteenBitFieldsRefuseWiderMarkers) {
    const Bytes long_form = {0xFB, 0xFF, 0xFF};
    EXPECT_EQ(Reader(long_form, Profile::unbounded()).u16(), 65535u);
    EXPECT_EQ(encode([](Writer& w) { w.u16(65535); }), long_form);
    EXPECT_EQ(encode([](Writer& w) { w.u16(250); }), Bytes{0xFA});
    // A wider marker is refused before its bytes are read, even for a small value.
    const Bytes wider[] = {{0xFC, 3, 0, 0, 0}, {0xFD, 3, 0, 0, 0, 0, 0, 0, 0}, {0xFE}};
    for (const Bytes& bytes : wider) {
        Reader reader(bytes, Profile::unbounded());
        const auto fault = reader.u16().error();
        EXPECT_EQ(fault.kind, FaultKind::InvalidIntegerMarker);
        EXPECT_EQ(fault.value, bytes[0]);
        EXPECT_EQ(reader.consumed(), 1u);
    }
    // Two nominal bytes against a budget.
    const Bytes one = {1};
    // The value takes one byte here but is charged the two bytes of its type, so a budget of 1 is
    // already exceeded.
    EXPECT_TRUE(Reader(one, Profile{2}).u16());
    EXPECT_EQ(Reader(one, Profile{1}).u16().error().kind, FaultKind::BudgetExceeded);
}

// Elements are read one by one whatever their count says, so a count beyond
// the rest of the bytes fails at the first element that is missing.
TEST(CompactBinary, ACountBeyondTheRestFailsAtItsFirstMissingElement) {
    // The double 1.0 in little-endian order. An element present in the column is a tag byte 1
    // followed by these eight bytes, nine in all.
    const Bytes one = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    struct Case {
        const char* name;
        Bytes count;
        std::size_t whole_elements;
        std::size_t cut_element;  // bytes of the next element present
        std::uint64_t missing;
    };
    // The missing number counts bytes of the item being read, not of the whole column. With no
    // element left, the tag is the one missing byte. With five bytes of an element there, the tag
    // and four float bytes are read or available, so four are missing. The forged count is 2 to
    // the power of 63 and still fails just after its one whole element.
    const Case cases[] = {
        {"the last element absent", {3}, 2, 0, 1},
        {"the last element cut", {3}, 2, 5, 4},
        {"a forged count", {0xFD, 0, 0, 0, 0, 0, 0, 0, 0x80}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Bytes bytes = {1};  // a float column
        bytes.insert(bytes.end(), c.count.begin(), c.count.end());
        for (std::size_t i = 0; i < c.whole_elements; ++i) {
            bytes.push_back(1);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        if (c.cut_element > 0) {
            bytes.push_back(1);
            // The tag pushed above is one of the cut_element bytes, which leaves cut_element - 1
            // for the float.
            bytes.insert(bytes.end(), one.begin(), one.begin() + (c.cut_element - 1));
        }
        Reader reader(bytes, Profile::unbounded());
        EXPECT_EQ(read_channel_values(reader).error(),
                  (DecodeFault{FaultKind::UnexpectedEnd, c.missing, 0, {}}))
            << c.name;
    }
    const Bytes bad_marker = {1, 0xFE};
    Reader bad_reader(bad_marker, Profile::unbounded());
    EXPECT_EQ(read_channel_values(bad_reader).error().kind, FaultKind::InvalidIntegerMarker);
}

TEST(CompactBinary, FixedWidthAndTaggedValues) {
    EXPECT_EQ(encode([](Writer& w) { w.text(""); }), Bytes{0x00});
    EXPECT_EQ(encode([](Writer& w) { w.optional_f64(std::nullopt); }), Bytes{0x00});
    EXPECT_EQ(encode([](Writer& w) { w.optional_f64(2.5); }).size(), 9u);
    // A point of lat 1.0 and lon -1.0.
    EXPECT_EQ(encode([](Writer& w) {
                  w.f64(1.0);
                  w.f64(-1.0);
              }),
              (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF}));
    // NaN is unequal to itself, so comparing with EXPECT_EQ could not pass; the value is tested
    // with isnan.
    const Bytes nan_bytes = encode([](Writer& w) { w.f64(std::nan("")); });
    Reader nan_reader(nan_bytes, Profile::unbounded());
    EXPECT_TRUE(std::isnan(*nan_reader.f64()));
}

TEST(CompactBinary, RefusesBadTagsBooleansTextAndShortInput) {
    // Tags and booleans are one byte that must be 0 or 1; 2 is the first value refused.
    const Bytes two = {2};
    EXPECT_EQ(Reader(two, Profile::unbounded()).optional_tag().error().kind,
              FaultKind::InvalidOptionalTag);
    EXPECT_EQ(Reader(two, Profile::unbounded()).boolean().error().kind, FaultKind::InvalidBoolean);
    // Length 2, then an overlong encoding of the slash, which UTF-8 forbids.
    const Bytes bad_text = {2, 0xC0, 0xAF};
    EXPECT_EQ(Reader(bad_text, Profile::unbounded()).text().error().kind, FaultKind::InvalidUtf8);
    const Bytes short_float = {1, 2, 3};
    const auto end = Reader(short_float, Profile::unbounded()).f64().error();
    EXPECT_EQ(end.kind, FaultKind::UnexpectedEnd);
    // Eight bytes are needed and three are there.
    EXPECT_EQ(end.value, 5u);
    // A forged length is refused before anything is allocated for it.
    const Bytes forged = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(Reader(forged, Profile::unbounded()).bytes().error().kind, FaultKind::UnexpectedEnd);
}

TEST(CompactBinary, EnumerationIndexIsChecked) {
    const Bytes fifteen = {15};
    // The argument is the number of variants, so valid indices end one below it: 15 is refused
    // with 15 variants and accepted with 16.
    const auto fault = Reader(fifteen, Profile::unbounded()).variant(15).error();
    EXPECT_EQ(fault.kind, FaultKind::InvalidEnumIndex);
    EXPECT_EQ(fault.message(), "invalid value: integer `15`, expected variant index 0 <= i < 15");
    EXPECT_EQ(Reader(fifteen, Profile::unbounded()).variant(16), 15u);
}

TEST(CompactBinary, BudgetCountsNominalSizes) {
    auto floats = [](std::size_t n) {
        return encode([n](Writer& w) {
            w.length(n);
            for (std::size_t i = 0; i < n; ++i)
                w.f64(1.0);
        });
    };
    // Hands on the first fault from the length or a float, so the caller sees the budget fault
    // itself.
    auto read_floats = [](Reader& r) -> Decoded<std::size_t> {
        const auto n = r.length();
        if (!n)
            return std::unexpected(n.error());
        for (std::uint64_t i = 0; i < *n; ++i) {
            if (auto v = r.f64(); !v)
                return std::unexpected(v.error());
        }
        return *n;
    };
    // The count is charged 8 bytes and each float 8 more: 8 + 131071 * 8 is 1048576, exactly 1
    // MiB. One more float goes over, and the unbounded profile takes the same bytes.
    const Bytes fits = floats(131071);
    const auto decoded = decode(fits, Profile::bounded_1mib(), read_floats);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->consumed, fits.size());
    const auto over = decode(floats(131072), Profile::bounded_1mib(), read_floats);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, FaultKind::BudgetExceeded);
    EXPECT_TRUE(decode(floats(131072), Profile::unbounded(), read_floats));

    // A length of 3 costs 8 plus its bytes, although it takes one byte.
    const Bytes text = encode([](Writer& w) { w.text("abc"); });
    EXPECT_TRUE(decode(text, Profile{11}, [](Reader& r) { return r.text(); }));
    EXPECT_FALSE(decode(text, Profile{10}, [](Reader& r) { return r.text(); }));
    // The budget starts over for each top-level value.
    const Bytes two_texts = encode([](Writer& w) {
        w.text("abc");
        w.text("abc");
    });
    Reader reader(two_texts, Profile{11});
    EXPECT_TRUE(reader.text());
    // Without this call the second text would be charged on top of the first, 22 in total against
    // a budget of 11.
    reader.start_value();
    EXPECT_TRUE(reader.text());
}

// Every element takes a byte at least, so no more are reserved than the bytes
// left could hold, and never more than 1 MiB worth.
TEST(CompactBinary, ReserveHintIsCappedByTheBytesLeftAndAMebibyte) {
    struct Case {
        const char* name;
        std::size_t bytes_left;
        std::uint64_t count;
        std::size_t element_size;
        std::size_t hint;
    };
    // The hint is the smallest of three limits: the count, the bytes left, and 1 MiB divided by
    // the element size. In the last row two MiB are left, so 1048576 / 8 = 131072 decides.
    const Case cases[] = {
        {"the count", 100, 10, 8, 10},
        {"the bytes left", 20, std::uint64_t{1} << 60, 8, 20},
        {"nothing left", 0, 10, 8, 0},
        {"a mebibyte of elements", 2 << 20, std::uint64_t{1} << 60, 8, 131072},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.bytes_left, 0);
        EXPECT_EQ(Reader(bytes, Profile::unbounded()).reserve_hint(c.count, c.element_size), c.hint)
            << c.name;
    }
}

TEST(CompactBinaryRecords, TelemetryEventLayout) {
    TelemetryEvent event;
    event.id = "a";
    event.event_type = "b";
    const Bytes bytes = encode([&](Writer& w) { write_telemetry_event(w, event); });
    // Texts are a length and their bytes, an unset number is eight zero bytes, and each absent
    // optional is a single 0.
    EXPECT_EQ(bytes, (Bytes{1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'b', 0, 0}));

    // With the optional fields set, the round trip also covers the branches that read a payload
    // after the tag.
    event.end_timestamp = 2.0;
    event.text = "pit";
    event.value = EventValue{3.5, "s"};
    const Bytes full = encode([&](Writer& w) { write_telemetry_event(w, event); });
    Reader reader(full, Profile::unbounded());
    EXPECT_EQ(read_telemetry_event(reader), event);
    EXPECT_EQ(reader.consumed(), full.size());
}

TEST(CompactBinaryRecords, UnitsNamesAndSourceUnitsRoundTrip) {
    for (ConcreteUnit unit : all_concrete_units()) {
        const Bytes bytes = encode([&](Writer& w) { write_concrete_unit(w, unit); });
        // One byte for the index of the kind, and a second for the sub-unit where the kind has
        // one.
        EXPECT_EQ(bytes.size(), unit.has_sub_unit() ? 2u : 1u);
        Reader reader(bytes, Profile::unbounded());
        EXPECT_EQ(read_concrete_unit(reader), unit);
    }
    EXPECT_EQ(encode([](Writer& w) { write_concrete_unit(w, RpmUnit::RevolutionsPerMinute); }),
              (Bytes{11, 0}));
    // Kind 0 is Speed, whose four sub-units have the indices 0 to 3, so 4 is the first one out of
    // range.
    const Bytes bad_sub = {0, 4};
    Reader bad(bad_sub, Profile::unbounded());
    EXPECT_EQ(read_concrete_unit(bad).error().kind, FaultKind::InvalidEnumIndex);

    EXPECT_EQ(encode([](Writer& w) { write_channel_name(w, ChannelName("vbo", "x")); }),
              (Bytes{3, 'v', 'b', 'o', 1, 'x'}));
    const Bytes sixteen = {16};
    Reader labeled(sixteen, Profile::unbounded());
    EXPECT_FALSE(read_labeled_channel(labeled));
}

TEST(CompactBinaryRecords, ChannelValuesColumns) {
    const auto floats = ChannelValues::from_optional_floats({1.5, std::nullopt, -2.0});
    const Bytes float_bytes =
        encode([&](Writer& w) { telemetry::testing::write_channel_values(w, floats); });
    // Column kind, count, a present element of nine bytes, a lone tag for the gap, and another
    // nine: 21 bytes.
    EXPECT_EQ(float_bytes.size(), 1u + 1u + 9u + 1u + 9u);
    Reader float_reader(float_bytes, Profile::unbounded());
    EXPECT_EQ(read_channel_values(float_reader), floats);

    // The few present entries stand far apart among absent ones, so a shift in tracking which
    // entries are present would show.
    std::vector<std::optional<std::int64_t>> many(200, std::nullopt);
    many[0] = -1;
    many[130] = 1 << 20;
    const auto ints = ChannelValues::from_optional_ints(many);
    const Bytes int_bytes =
        encode([&](Writer& w) { telemetry::testing::write_channel_values(w, ints); });
    // The first byte tells the kind of column: 0 for integers, 1 for floats. 2 is refused below.
    EXPECT_EQ(int_bytes[0], 0);
    Reader int_reader(int_bytes, Profile::unbounded());
    const auto decoded = read_channel_values(int_reader);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->optional_int(0), -1);
    EXPECT_EQ(decoded->optional_int(130), 1 << 20);
    EXPECT_EQ(decoded->optional_int(1), std::nullopt);
    EXPECT_EQ(decoded->size(), 200u);

    const Bytes point_kind = {2, 0};
    Reader point_reader(point_kind, Profile::unbounded());
    EXPECT_EQ(read_channel_values(point_reader).error().kind, FaultKind::InvalidEnumIndex);
    // A forged count fails at the end of the bytes, not at allocation.
    const Bytes forged = {1, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0x10, 1};
    Reader forged_reader(forged, Profile::unbounded());
    EXPECT_EQ(read_channel_values(forged_reader).error().kind, FaultKind::UnexpectedEnd);
}

}  // namespace
}  // namespace kelvanor::telemetry::compact_binary
