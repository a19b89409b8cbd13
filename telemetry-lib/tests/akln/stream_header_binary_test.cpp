/*
 * Pins the compact binary layout of the stream header, from single integers and enumeration
 * indices up to the whole record. Most header tests start from one small header and its
 * hand-written bytes, and either compare the two directly or change one spot and watch the result.
 * Writing goes through a Writer over a fresh buffer; reading goes through a Reader with a Profile
 * that sets the size budget. Several tests address bytes by fixed offset, so a change to the small
 * header must be carried into the golden bytes and those offsets together.
 */
#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "telemetry-lib/util/compact_binary_records.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::compact_binary;
using Bytes = std::vector<std::uint8_t>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

// Runs the callback on a Writer over an empty buffer and returns what was written, so a single
// write function can be tested without a whole header around it.
template <typename Write>
Bytes written(Write write) {
    Bytes bytes;
    Writer out(bytes);
    write(out);
    return bytes;
}

Bytes encode_header(const AklnStreamHeader& header) {
    return written([&](Writer& w) { write_stream_header(w, header); });
}

// The result carries both the header and the number of bytes consumed, which lets a test tell a
// full read from one that stopped early.
Decoded<DecodedValue<AklnStreamHeader>> decode_header(std::span<const std::uint8_t> bytes,
                                                      Profile profile) {
    return decode(bytes, profile, [](Reader& in) { return read_stream_header(in); });
}

// A header with every optional member of its own filled once, in the shape the
// golden bytes below spell out by hand.
AklnStreamHeader small_header() {
    AklnStreamHeader header;
    header.protocol = {"p", 3, 1};
    // The two ids get different fill bytes so that swapping them in the writer or reader would
    // show.
    header.logical_session_id.fill(0x11);
    header.stream_epoch_id.fill(0x22);
    header.name = "ab";
    header.start_time_microseconds = -1;
    // 251 is the smallest value that no longer fits the one-byte form, so the golden bytes include
    // a marker followed by two bytes.
    header.first_sample_id = 251;
    header.mandatory_channel_names =
        MandatoryChannelNames(ChannelName("s", "a"), ChannelName("s", "b"), ChannelName("s", "c"),
                              ChannelName("s", "d"), ChannelName("s", "e"));
    (void)header.mandatory_channel_names.set(LabeledChannel::Throttle, ChannelName("s", "t"));
    header.metadata = {{"k", "v"}};
    header.is_exact = true;
    header.has_video = false;
    header.channels = {{ChannelName("g", "v"), CanonicalUnit::Speed, ChannelType::Float}};
    return header;
}

// Built once and shared by reference, so a test that alters the bytes takes its own copy. The
// whole is 126 bytes: the name tag sits at offset 68, the start time at 72, the first sample at
// 74, the two flags at 117 and 118, and the channel list fills the last seven.
const Bytes& small_header_bytes() {
    static const Bytes bytes = join({
        {0x01, 'p', 0x03, 0x01},  // protocol "p" 3.1
        repeated(0x11, 16),       // logical session
        repeated(0x22, 16),       // stream epoch
        repeated(0x00, 32),       // fingerprint
        {0x01, 0x02, 'a', 'b'},   // name "ab"
        {0x01, 0x01},             // start -1, zigzag 1
        {0xFB, 0xFB, 0x00},       // first sample 251
        {0x01, 's', 0x01, 'a', 0x01, 's', 0x01, 'b', 0x01, 's',
         0x01, 'c', 0x01, 's', 0x01, 'd', 0x01, 's', 0x01, 'e'},  // the five required names
        {0x01, 0x01, 's', 0x01, 't'},                             // throttle present
        repeated(0x00, 9),                                        // nine absent optional names
        {0x00},                                                   // no finish point
        {0x01, 0x01, 'k', 0x01, 'v'},                             // metadata k=v
        {0x01, 0x00},                                             // exact, no video
        {0x01, 0x01, 'g', 0x01, 'v', 0x00, 0x01},                 // one Speed Float channel
    });
    return bytes;
}

// Comparing in both directions against hand-written bytes catches a mistake that the writer and
// reader share, which a plain round trip would let through.
TEST(StreamHeaderBinary, HeaderIsLaidOutMemberByMember) {
    EXPECT_EQ(encode_header(small_header()), small_header_bytes());
    auto decoded = decode_header(small_header_bytes(), Profile::unbounded());
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->value, small_header());
    EXPECT_EQ(decoded->consumed, small_header_bytes().size());
}

TEST(StreamHeaderBinary, ChannelNameAndOptionalsMatchTheirExamples) {
    const Bytes gps_speed = {0x03, 'g', 'p', 's', 0x05, 's', 'p', 'e', 'e', 'd'};
    EXPECT_EQ(written([](Writer& w) { write_channel_name(w, ChannelName("gps", "speed")); }),
              gps_speed);

    AklnStreamHeader header = small_header();
    header.finish_point = AklnPoint{1.5, -2.0};
    header.start_time_microseconds = std::nullopt;
    header.channels.clear();
    const Bytes bytes = encode_header(header);
    // No channels: the header ends with the two flags and an empty list.
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0x01, 0x00, 0x00}));
    // An absent start is the single byte 00 right after the name.
    EXPECT_EQ(bytes[4 + 64 + 4], 0x00);
    // 0xFB opens the first sample id, 251, directly after the absent start, which shows that an
    // absent value leaves no padding behind its tag.
    EXPECT_EQ(bytes[4 + 64 + 5], 0xFB);
    auto decoded = decode_header(bytes, Profile::unbounded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value, header);
}

TEST(StreamHeaderBinary, IntegersTakeTheirShortestForm) {
    struct Case {
        std::uint64_t first_sample_id;
        Bytes bytes;
    };
    // The values sit on the edges of each form. Up to 250 the byte is the value itself; from 251
    // the markers FB, FC and FD announce two, four and eight little-endian bytes. So 65535 still
    // takes three bytes in all, while 65536 takes five.
    const Case cases[] = {
        {250, {0xFA}},
        {251, {0xFB, 0xFB, 0x00}},
        {65535, {0xFB, 0xFF, 0xFF}},
        {65536, {0xFC, 0x00, 0x00, 0x01, 0x00}},
        {4294967296, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written([&](Writer& w) { w.u64(c.first_sample_id); }), c.bytes)
            << c.first_sample_id;
    }
    struct Start {
        std::optional<std::int64_t> value;
        Bytes bytes;
    };
    // The first byte is the presence tag. The number behind it is zigzag coded, which keeps small
    // negative values short: -1 becomes 1 and 1 becomes 2.
    const Start starts[] = {{-1, {0x01, 0x01}}, {1, {0x01, 0x02}}, {std::nullopt, {0x00}}};
    for (const Start& s : starts) {
        AklnStreamHeader header = small_header();
        header.start_time_microseconds = s.value;
        const Bytes bytes = encode_header(header);
        // Offset 72 is 4 protocol bytes, 64 bytes of ids and fingerprint, and 4 for the name "ab".
        // It holds for each case because nothing before the start time changes.
        EXPECT_EQ(Bytes(bytes.begin() + 72, bytes.begin() + 72 + static_cast<long>(s.bytes.size())),
                  s.bytes);
    }
}

TEST(StreamHeaderBinary, EveryEnumerationValueRoundTrips) {
    for (std::uint8_t i = 0; i < canonical_unit_count; ++i) {
        const auto kind = static_cast<CanonicalUnit>(i);
        const Bytes bytes = written([&](Writer& w) { write_canonical_unit(w, kind); });
        // An index this small is written as one byte equal to the enumerator's value, so
        // renumbering the enumeration would change the stored format.
        EXPECT_EQ(bytes, Bytes{i});
        Reader in(bytes, Profile::unbounded());
        EXPECT_EQ(read_canonical_unit(in), kind);
    }
    for (std::uint8_t i = 0; i < 3; ++i) {
        const Bytes bytes = written([&](Writer& w) { write_channel_type(w, ChannelType(i)); });
        Reader in(bytes, Profile::unbounded());
        EXPECT_EQ(read_channel_type(in), ChannelType(i));
    }
    for (std::uint64_t kind = 0; kind < canonical_unit_count; ++kind) {
        // Eight is a probing limit, not a count of sub-units. Pairs that do not exist come back
        // empty from from_indices and are skipped.
        for (std::uint64_t sub = 0; sub < 8; ++sub) {
            const auto unit = ConcreteUnit::from_indices(kind, sub);
            if (!unit) {
                continue;
            }
            const Bytes bytes = written([&](Writer& w) { write_concrete_unit(w, *unit); });
            // A unit with sub-units is written as its kind followed by the sub-unit index; the
            // others are the kind alone.
            EXPECT_EQ(bytes.size(), unit->has_sub_unit() ? 2u : 1u);
            Reader in(bytes, Profile::unbounded());
            EXPECT_EQ(read_concrete_unit(in), *unit);
        }
    }
}

TEST(StreamHeaderBinary, EnumerationIndicesOutOfRangeAreRefusedWithTheirCount) {
    using ReadIndex = std::function<std::optional<DecodeFault>(Reader&)>;
    // The read functions return different result types, so this generic lambda reduces each to an
    // optional fault that one table can hold. Success becomes an empty optional, which the
    // assertion in the loop then reports.
    auto fault_of = [](auto decoded) -> std::optional<DecodeFault> {
        if (decoded) {
            return std::nullopt;
        }
        return decoded.error();
    };
    struct Case {
        const char* name;
        Bytes bytes;
        ReadIndex read;
        std::uint64_t count;
    };
    // The last byte of every row equals the row's count and is therefore the first index out of
    // range. For {1, 6} the kind 1 is valid and the sub-unit 6 is refused, because the accepted
    // ones are 0 to 5.
    const Case cases[] = {
        {"canonical unit", {15}, [&](Reader& r) { return fault_of(read_canonical_unit(r)); }, 15},
        {"channel type", {3}, [&](Reader& r) { return fault_of(read_channel_type(r)); }, 3},
        {"unit kind", {15}, [&](Reader& r) { return fault_of(read_concrete_unit(r)); }, 15},
        {"speed unit", {0, 4}, [&](Reader& r) { return fault_of(read_concrete_unit(r)); }, 4},
        {"distance unit", {1, 6}, [&](Reader& r) { return fault_of(read_concrete_unit(r)); }, 6},
        {"angle unit", {3, 2}, [&](Reader& r) { return fault_of(read_concrete_unit(r)); }, 2},
        {"count unit", {10, 1}, [&](Reader& r) { return fault_of(read_concrete_unit(r)); }, 1},
    };
    for (const Case& c : cases) {
        Reader in(c.bytes, Profile::unbounded());
        const auto fault = c.read(in);
        ASSERT_TRUE(fault) << c.name;
        EXPECT_EQ(fault->kind, FaultKind::InvalidEnumIndex) << c.name;
        const std::uint64_t index = c.bytes.back();
        EXPECT_EQ(fault->message(), "invalid value: integer `" + std::to_string(index) +
                                        "`, expected variant index 0 <= i < " +
                                        std::to_string(c.count))
            << c.name;
    }
    // 14 is the highest kind accepted, the counterpart of the refusal of 15 above.
    const Bytes last = {14};
    Reader custom(last, Profile::unbounded());
    EXPECT_EQ(read_canonical_unit(custom), CanonicalUnit::Custom);
}

TEST(StreamHeaderBinary, MalformedPrimitivesFailTheWholeHeader) {
    struct Case {
        const char* name;
        std::size_t offset;  // byte of the golden header replaced
        std::uint8_t byte;
        FaultKind fault;
    };
    // Skips the 4 protocol bytes and the 64 bytes of session id, epoch id and fingerprint.
    const std::size_t name_tag = 4 + 64;
    // Counted from the end: seven bytes of channel list and the two flags, of which the exact flag
    // is the first.
    const std::size_t exact_flag = small_header_bytes().size() - 9;
    // Offsets are relative to the golden layout. Offset 2 is the protocol major, right after the
    // one-letter name. The name tag plus 2 is the letter 'a', and plus 6 is the first sample's
    // marker, after four bytes of name and two of start time.
    const Case cases[] = {
        {"name tag 2", name_tag, 2, FaultKind::InvalidOptionalTag},
        {"flag 2", exact_flag, 2, FaultKind::InvalidBoolean},
        {"major in a 4-byte form", 2, 252, FaultKind::InvalidIntegerMarker},
        {"reserved marker", name_tag + 6, 255, FaultKind::InvalidIntegerMarker},
        {"128-bit marker", name_tag + 6, 254, FaultKind::InvalidIntegerMarker},
        {"name not UTF-8", name_tag + 2, 0xFF, FaultKind::InvalidUtf8},
        {"channel type 3", small_header_bytes().size() - 1, 3, FaultKind::InvalidEnumIndex},
    };
    for (const Case& c : cases) {
        Bytes bytes = small_header_bytes();
        bytes[c.offset] = c.byte;
        auto decoded = decode_header(bytes, Profile::unbounded());
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error().kind, c.fault) << c.name;
    }
}

TEST(StreamHeaderBinary, EveryTruncationIsAnUnexpectedEnd) {
    const Bytes& bytes = small_header_bytes();
    // Sizes run from 0 to 125, one short of the full header. Even the longest prefix lacks the
    // channel type, the very last byte, so no prefix can pass as a complete header. The budget is
    // far above these sizes and plays no part.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        auto decoded = decode_header(std::span(bytes).first(size), Profile::bounded_1mib());
        ASSERT_FALSE(decoded) << size;
        EXPECT_EQ(decoded.error().kind, FaultKind::UnexpectedEnd) << size;
    }
}

TEST(StreamHeaderBinary, ReaderStopsAfterTheHeader) {
    // Two extra bytes follow a complete header. The decode still succeeds, and the consumed count
    // tells the caller where the rest begins.
    const Bytes bytes = join({small_header_bytes(), {0xAA, 0xBB}});
    auto decoded = decode_header(bytes, Profile::unbounded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->consumed, small_header_bytes().size());
}

TEST(StreamHeaderBinary, ForgedCountsFailBeforeAnyReservation) {
    // A metadata map announcing a million entries that ends after three.
    Bytes metadata = {0xFC, 0x40, 0x42, 0x0F, 0x00};
    for (char key : {'a', 'b', 'c'}) {
        // The count above is FC plus four little-endian bytes, 0x000F4240 or 1,000,000. The three
        // entries are well formed at four bytes each, so the fault can come only from the count
        // asking for more than the input holds.
        metadata.insert(metadata.end(), {0x01, static_cast<std::uint8_t>(key), 0x01, 'v'});
    }
    Reader in(metadata, Profile::unbounded());
    auto read = read_metadata(in);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, FaultKind::UnexpectedEnd);
}

TEST(StreamHeaderBinary, ArchiveBudgetBoundsTheHeader) {
    AklnStreamHeader header = small_header();
    // This value alone is 1024 * 1024 bytes, so the header around it takes the total past 1 MiB.
    header.metadata = {{"big", std::string(1'048'576, 'x')}};
    const Bytes bytes = encode_header(header);
    auto bounded = decode_header(bytes, Profile::bounded_1mib());
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().kind, FaultKind::BudgetExceeded);
    // Reading the same bytes without a limit proves they are well formed and that the refusal
    // above was due to size.
    auto unbounded = decode_header(bytes, Profile::unbounded());
    ASSERT_TRUE(unbounded);
    EXPECT_EQ(unbounded->value, header);
}

TEST(StreamHeaderBinary, LegacyNamesAreTheFirstTenMembersBothWays) {
    LegacyMandatoryChannelNames legacy{
        ChannelName("s", "a"), ChannelName("s", "b"), ChannelName("s", "c"), ChannelName("s", "d"),
        ChannelName("s", "e"), std::nullopt,          ChannelName("s", "k"), std::nullopt,
        std::nullopt,          ChannelName("s", "g")};
    // The five required names carry no presence tag. The five optional ones follow with a tag
    // each: absent, "k", absent, absent, "g".
    const Bytes expected = join({
        {0x01, 's', 0x01, 'a', 0x01, 's', 0x01, 'b', 0x01, 's',
         0x01, 'c', 0x01, 's', 0x01, 'd', 0x01, 's', 0x01, 'e'},
        {0x00, 0x01, 0x01, 's', 0x01, 'k', 0x00, 0x00, 0x01, 0x01, 's', 0x01, 'g'},
    });
    EXPECT_EQ(written([&](Writer& w) { write_legacy_mandatory_channel_names(w, legacy); }),
              expected);
    Reader in(expected, Profile::unbounded());
    auto read = read_legacy_mandatory_channel_names(in);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, legacy);
    EXPECT_EQ(in.consumed(), expected.size());

    // The conversion keeps the ten names in their slots and leaves the newer ones, such as Rpm and
    // VerticalG, empty.
    const MandatoryChannelNames current = read->to_current();
    EXPECT_EQ(current.get(LabeledChannel::Brake), ChannelName("s", "k"));
    EXPECT_EQ(current.get(LabeledChannel::Gear), ChannelName("s", "g"));
    EXPECT_EQ(current.get(LabeledChannel::Rpm), std::nullopt);
    EXPECT_EQ(current.get(LabeledChannel::VerticalG), std::nullopt);
}

TEST(StreamHeaderBinary, CurrentNamesAreTheLegacyTenThenTheFiveNewerSlots) {
    auto names = MandatoryChannelNames::for_system("s");
    names.set(LabeledChannel::Gear, ChannelName("s", "gear")).value();
    names.set(LabeledChannel::YawRate, ChannelName("s", "yaw")).value();
    const Bytes bytes = written([&](Writer& w) { write_mandatory_channel_names(w, names); });

    const Bytes legacy = written([&](Writer& w) {
        write_legacy_mandatory_channel_names(w, LegacyMandatoryChannelNames::first_ten_of(names));
    });
    // Five slots in eleven bytes: three absent, then the yaw rate as a tag and two length-prefixed
    // strings, then one absent.
    const Bytes newer_slots = {0x00, 0x00, 0x00, 0x01, 0x01, 's', 0x03, 'y', 'a', 'w', 0x00};
    EXPECT_EQ(bytes, join({legacy, newer_slots}));

    Reader in(bytes, Profile::bounded_64kib());
    EXPECT_EQ(read_mandatory_channel_names(in).value(), names);
    EXPECT_EQ(in.remaining(), 0u);

    // The older reader stops after the ten names it knows.
    Reader older(bytes, Profile::bounded_64kib());
    EXPECT_EQ(
        read_legacy_mandatory_channel_names(older).value().to_current().get(LabeledChannel::Gear),
        ChannelName("s", "gear"));
    // Stopping here works because the legacy block is an exact prefix of the current one. A new
    // slot therefore has to go at the end; placed earlier, it would shift the names an older
    // reader expects.
    EXPECT_EQ(older.consumed(), legacy.size());
}

}  // namespace
