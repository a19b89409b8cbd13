#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "native_test_support.hpp"
#include "telemetry_files/kln/flush_segments.hpp"
#include "telemetry_files/kln/streamed_payload.hpp"

namespace kelvanor::telemetry::kln {
namespace {

using native_test::Bytes;
using native_test::holds_flush_marker;
using native_test::zlib_deflate;

constexpr std::size_t piece = 65'536;

// A random pattern repeated, so that a piece can refer back into the one
// before it, with an empty stored block's length bytes in its fourth piece.
Bytes repeating_data() {
    std::mt19937 random(11);
    Bytes pattern(10'000);
    for (std::uint8_t& byte : pattern) {
        byte = static_cast<std::uint8_t>(random());
    }
    Bytes data;
    while (data.size() < 600'000) {
        data.insert(data.end(), pattern.begin(), pattern.end());
    }
    const Bytes marker = {0x00, 0x00, 0xFF, 0xFF};
    std::copy(marker.begin(), marker.end(), data.begin() + 3 * piece + 100);
    return data;
}

Bytes writer_stream(const Bytes& data) {
    MemorySink sink;
    ParallelDeflater deflater(sink, 2, piece);
    EXPECT_TRUE(deflater.write(data).has_value());
    EXPECT_TRUE(deflater.finish().has_value());
    return sink.bytes();
}

// A stream is inflated in parallel between its flush points only when every
// segment stands alone and ends where the next begins; otherwise the caller
// inflates it whole, and either way the bytes are the stream's.
TEST(FlushSegments, StreamsAreInflatedInParallelOnlyWhenEverySegmentStandsAlone) {
    const Bytes data = repeating_data();
    struct Case {
        const char* name;
        Bytes stream;
        bool parallel;
    };
    const Case cases[] = {
        {"the writer's blocks", writer_stream(data), true},
        {"full flushes", zlib_deflate(data, piece, Z_FULL_FLUSH), true},
        {"full flushes after a shorter first piece",
         zlib_deflate(data, piece, Z_FULL_FLUSH, nullptr, piece / 2), false},
        {"sync flushes keeping the history", zlib_deflate(data, piece, Z_SYNC_FLUSH), false},
        {"one unbroken stream", zlib_deflate(data, piece, Z_NO_FLUSH), false},
        {"a stored piece holding the flush bytes",
         zlib_deflate(data, piece, Z_FULL_FLUSH, holds_flush_marker), false},
    };
    for (const Case& c : cases) {
        auto whole = inflate_raw(c.stream, 1 << 24);
        ASSERT_TRUE(whole.has_value()) << c.name;
        ASSERT_TRUE(std::ranges::equal(whole->bytes(), data)) << c.name;
        auto payload = StreamedPayload::open(c.stream, 1 << 24);
        const bool parallel = payload != nullptr && payload->finish();
        EXPECT_EQ(parallel, c.parallel) << c.name;
        if (parallel) {
            EXPECT_TRUE(std::ranges::equal(payload->bytes(), data)) << c.name;
        }
    }
}

// A segment is taken only when it inflates alone, taking every byte, with a
// final block only when it is the last, and refers to nothing before it.
TEST(FlushSegments, ASegmentMustStandAloneAndEndAtABoundary) {
    const Bytes data = repeating_data();
    const Bytes stream = writer_stream(data);
    const std::vector<std::size_t> cuts = flush_point_candidates(stream);
    ASSERT_EQ(cuts.size(), data.size() / piece);
    const std::span<const std::uint8_t> all(stream);
    const auto first = all.first(cuts[0]);
    const auto first_two = all.first(cuts[1]);
    const auto last = all.subspan(cuts.back());
    const std::size_t last_size = data.size() % piece;
    const Bytes shared = zlib_deflate(data, piece, Z_SYNC_FLUSH);
    const std::vector<std::size_t> shared_cuts = flush_point_candidates(shared);
    ASSERT_GE(shared_cuts.size(), 2u);
    const auto referring_back =
        std::span(shared).subspan(shared_cuts[0], shared_cuts[1] - shared_cuts[0]);
    struct Case {
        const char* name;
        std::span<const std::uint8_t> in;
        bool as_last;
        std::optional<std::size_t> size;
    };
    const Case cases[] = {
        {"inner segment", first, false, piece},
        {"two inner segments", first_two, false, 2 * piece},
        {"inner segment taken as the last", first, true, std::nullopt},
        {"inner segment cut short", first.first(first.size() - 1), false, std::nullopt},
        {"last segment", last, true, last_size},
        {"last segment taken as an inner one", last, false, std::nullopt},
        {"segment referring back across its flush point", referring_back, false, std::nullopt},
    };
    BlockInflater inflater;
    for (const Case& c : cases) {
        Bytes out(3 * piece);
        EXPECT_EQ(inflater.inflate(c.in, out.data(), out.size(), c.as_last), c.size) << c.name;
    }
    // No more bytes than the room given.
    Bytes out(piece - 1);
    EXPECT_EQ(inflater.inflate(first, out.data(), out.size(), false), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::telemetry::kln
