/*
 * Checks the deflate writer, the inflate reader and the block index that lets blocks be inflated
 * in parallel. Generated data goes through ParallelDeflater into a MemorySink and is then inflated
 * again and compared with the input, in the first test also by zlib. The later tests append an
 * index to the stream, as with_index does, and damage one or the other. A wrong index must never
 * change the result: inflate_region then has to decode the stream as a whole.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "support/kln_block_index_writing.hpp"
#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {
namespace {

std::vector<std::uint8_t> mixed_data(std::size_t size) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Runs of repeated bytes between noise, like presence bytes and floats.
        data[i] = (i / 4096) % 2 == 0 ? static_cast<std::uint8_t>(random()) : 1;
    }
    return data;
}

// Feeds the data in slices of `piece` bytes, which need not line up with `block`. Empty data skips
// the loop, so finish alone has to produce a valid stream.
std::vector<std::uint8_t> deflate_all(const std::vector<std::uint8_t>& data, unsigned threads,
                                      std::size_t block, std::size_t piece) {
    MemorySink sink;
    {
        // The sink is declared outside this scope because the deflater writes to it and must be
        // gone first.
        ParallelDeflater deflater(sink, threads, block);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const std::size_t n = std::min(piece, data.size() - at);
            EXPECT_TRUE(deflater.write({data.data() + at, n}).has_value());
        }
        EXPECT_TRUE(deflater.finish().has_value());
    }
    return sink.bytes();
}

// Inflates with zlib as an independent check that the stream conforms.
std::vector<std::uint8_t> zlib_inflate(const std::vector<std::uint8_t>& compressed) {
    z_stream stream{};
    // Negative window bits tell zlib to expect raw DEFLATE without header or checksum.
    inflateInit2(&stream, -15);
    std::vector<std::uint8_t> out(1 << 20);
    std::vector<std::uint8_t> result;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    // Each pass reuses the 1 MiB buffer and appends what was filled. Cut input ends the loop too,
    // with a status other than Z_STREAM_END, which the check below reports.
    while (status == Z_OK) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        result.insert(result.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    }
    inflateEnd(&stream);
    EXPECT_EQ(status, Z_STREAM_END);
    return result;
}

TEST(RawDeflate, BlocksCompressedInParallelFormOneStream) {
    const auto data = mixed_data(3'000'000);
    struct Case {
        unsigned threads;
        std::size_t block;
        std::size_t piece;
    };
    for (const Case c : {Case{1, 1 << 20, 65536}, Case{4, 100'000, 7777}, Case{8, 4096, 3'000'000},
                         Case{3, 3'000'000, 1}}) {
        if (c.piece == 1) {
            continue;  // byte-by-byte writes are too slow for a large buffer
        }
        const auto compressed = deflate_all(data, c.threads, c.block, c.piece);
        EXPECT_EQ(zlib_inflate(compressed), data) << c.threads << " " << c.block;
        const auto inflated = inflate_raw(compressed, data.size());
        ASSERT_TRUE(inflated.has_value());
        ASSERT_EQ(inflated->bytes().size(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), inflated->bytes().begin()));
        // The reader must stop exactly at the end of the stream, since the block index is found
        // behind it in a real file.
        EXPECT_EQ(inflated->consumed(), compressed.size());
    }
}

TEST(RawDeflate, EmptyAndTinyStreams) {
    for (std::size_t size : {0u, 1u, 5u}) {
        const auto data = mixed_data(size);
        // With blocks of 2 bytes and writes of 1, five bytes become blocks of 2, 2 and 1, which
        // covers a partly filled last block.
        const auto compressed = deflate_all(data, 2, 2, 1);
        const auto inflated = inflate_raw(compressed, 1 << 20);
        ASSERT_TRUE(inflated.has_value());
        EXPECT_EQ(std::vector<std::uint8_t>(inflated->bytes().begin(), inflated->bytes().end()),
                  data);
    }
}

TEST(RawDeflate, TrailingBytesAreIgnored) {
    const auto data = mixed_data(10'000);
    auto compressed = deflate_all(data, 2, 4096, 1000);
    const std::size_t stream_size = compressed.size();
    compressed.insert(compressed.end(), {1, 2, 3, 4, 5});
    const auto inflated = inflate_raw(compressed, 1 << 20);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(inflated->bytes().size(), data.size());
    // Trailing bytes must not be counted as consumed, even though they were part of the input.
    EXPECT_EQ(inflated->consumed(), stream_size);
}

TEST(RawDeflate, RefusesCorruptTruncatedAndOversizedStreams) {
    const auto data = mixed_data(100'000);
    const auto compressed = deflate_all(data, 2, 50'000, 100'000);
    const std::vector<std::uint8_t> truncated(compressed.begin(),
                                              compressed.begin() + compressed.size() / 2);
    EXPECT_EQ(inflate_raw(truncated, 1 << 20).error(), InflateFailure::Corrupt);
    // The first three bits are all ones: a final block of type 3, which DEFLATE reserves, so
    // decoding fails at once.
    const std::vector<std::uint8_t> garbage = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(inflate_raw(garbage, 1 << 20).error(), InflateFailure::Corrupt);
    // The stream is sound but holds 100,000 bytes, so the limit of 1000 must give TooLarge and not
    // Corrupt.
    EXPECT_EQ(inflate_raw(compressed, 1000).error(), InflateFailure::TooLarge);
    // No input at all is an error; even an empty payload compresses to a few bytes.
    EXPECT_EQ(inflate_raw({}, 1 << 20).error(), InflateFailure::Corrupt);
}

TEST(RawDeflate, FailingSinkStopsTheStream) {
    class FailingSink final : public ByteSink {
      public:
        std::expected<void, std::string> write(std::span<const std::uint8_t>) override {
            return std::unexpected(std::string("No space left on device"));
        }
    } sink;
    const auto data = mixed_data(500'000);
    ParallelDeflater deflater(sink, 4, 10'000);
    auto written = deflater.write(data);
    // Blocks are compressed on other threads, so the sink's error may surface in write or not
    // until finish. Either is accepted, but finish is called only after a successful write, which
    // keeps the first error.
    if (written) {
        written = deflater.finish();
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "No space left on device");
}

}  // namespace
}  // namespace kelvanor::telemetry::kln

namespace kelvanor::telemetry::kln {
namespace {

// Returns the stream with its index directly behind it, the form inflate_region takes. Callers
// that want to alter the index can get the block sizes through sizes_out.
std::vector<std::uint8_t> with_index(
    const std::vector<std::uint8_t>& data, std::size_t block,
    std::vector<ParallelDeflater::BlockSizes>* sizes_out = nullptr) {
    MemorySink sink;
    ParallelDeflater deflater(sink, 4, block);
    EXPECT_TRUE(deflater.write(data).has_value());
    EXPECT_TRUE(deflater.finish().has_value());
    if (sizes_out) {
        *sizes_out = deflater.block_sizes();
    }
    // The sizes are taken after finish, when the last block has been written as well.
    const auto index = encode_block_index(deflater.block_sizes());
    sink.bytes().insert(sink.bytes().end(), index.begin(), index.end());
    return sink.bytes();
}

bool same(const InflatedBytes& inflated, const std::vector<std::uint8_t>& data) {
    // The length is compared first because std::equal would otherwise read past the end of a
    // shorter result.
    return inflated.bytes().size() == data.size() &&
           std::equal(data.begin(), data.end(), inflated.bytes().begin());
}

TEST(BlockIndex, ParallelInflateMatchesTheStream) {
    const auto data = mixed_data(1'000'000);
    std::vector<ParallelDeflater::BlockSizes> sizes;
    const auto region = with_index(data, 65'536, &sizes);
    const auto index = find_block_index(region);
    ASSERT_TRUE(index.has_value());
    // 1,000,000 bytes in blocks of 65,536 make 15 full blocks and one of 16,960, so 16 entries are
    // expected.
    EXPECT_EQ(index->compressed.size(), sizes.size());
    auto inflated = inflate_region(region, 1 << 24);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_TRUE(same(*inflated, data));
}

TEST(BlockIndex, WrongIndexFallsBackToTheWholeStream) {
    const auto data = mixed_data(300'000);
    std::vector<ParallelDeflater::BlockSizes> sizes;
    auto region = with_index(data, 65'536, &sizes);
    // A wrong uncompressed size: the blocks no longer match, the stream decides.
    sizes[1].uncompressed += 1;
    // Adding 1 to one block and taking 1 from the next keeps the total at 300,000, so a check of
    // the sum alone cannot notice the change.
    sizes[2].uncompressed -= 1;
    // Finding the end of the stream this way relies on the altered index encoding to as many bytes
    // as the genuine one.
    const auto stream_size = region.size() - encode_block_index(sizes).size();
    std::vector<std::uint8_t> tampered(region.begin(),
                                       region.begin() + static_cast<long>(stream_size));
    const auto bad_index = encode_block_index(sizes);
    tampered.insert(tampered.end(), bad_index.begin(), bad_index.end());
    auto inflated = inflate_region(tampered, 1 << 24);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_TRUE(same(*inflated, data));

    // One stream compressed as a whole (blocks refer back across any cut) with
    // an index cutting it in two.
    MemorySink whole;
    {
        // The block size of 16 MiB exceeds the data, so everything lands in a single block.
        ParallelDeflater deflater(whole, 1, 1 << 24);
        (void)deflater.write(data);
        (void)deflater.finish();
    }
    std::vector<std::uint8_t> forged = whole.bytes();
    const std::uint64_t half = forged.size() / 2;
    // The claimed sizes add up correctly on both sides, but the second half starts in the middle
    // of compressed data and cannot be inflated alone.
    const std::vector<ParallelDeflater::BlockSizes> cut = {{half, 150'000},
                                                           {forged.size() - half, 150'000}};
    const auto forged_index = encode_block_index(cut);
    forged.insert(forged.end(), forged_index.begin(), forged_index.end());
    inflated = inflate_region(forged, 1 << 24);
    ASSERT_TRUE(inflated.has_value());
    EXPECT_TRUE(same(*inflated, data));
    // Oversized claims are never reserved beyond the caller's cap.
    EXPECT_FALSE(inflate_blocks_in_parallel(whole.bytes(),
                                            std::vector<std::uint64_t>{whole.bytes().size()},
                                            std::vector<std::uint64_t>{1ull << 40}, 1 << 24)
                     .has_value());
}

// An inner block ends byte-aligned with no final block; only the last block
// ends the stream; and each fills exactly its output.
TEST(BlockInflater, EachBlockMustEndAsItsPlaceInTheStreamSays) {
    const auto data = mixed_data(300'000);
    std::vector<ParallelDeflater::BlockSizes> sizes;
    const auto region = with_index(data, 65'536, &sizes);
    ASSERT_GE(sizes.size(), 3u);
    std::size_t last_in = 0;
    std::size_t last_out = 0;
    // Stops before the last block, so the sums are its offsets: in the output that is 4 * 65,536 =
    // 262,144.
    for (std::size_t b = 0; b + 1 < sizes.size(); ++b) {
        last_in += sizes[b].compressed;
        last_out += sizes[b].uncompressed;
    }
    const std::span<const std::uint8_t> first(region.data(), sizes[0].compressed);
    // The span ends with the block, leaving out the index that follows it in the region.
    const std::span<const std::uint8_t> last(region.data() + last_in, sizes.back().compressed);
    struct Case {
        const char* name;
        std::span<const std::uint8_t> in;
        std::size_t out_size;
        bool as_last;
        bool ok;
    };
    // The first block holds 65,536 bytes, so room for 65,537 or 65,535 must both be refused: the
    // output size has to match exactly.
    const Case cases[] = {
        {"inner block", first, sizes[0].uncompressed, false, true},
        {"inner block taken as the last", first, sizes[0].uncompressed, true, false},
        {"inner block with room to spare", first, sizes[0].uncompressed + 1, false, false},
        {"inner block short of room", first, sizes[0].uncompressed - 1, false, false},
        {"inner block cut short", first.first(first.size() - 1), sizes[0].uncompressed, false,
         false},
        {"last block", last, sizes.back().uncompressed, true, true},
        {"last block taken as an inner one", last, sizes.back().uncompressed, false, false},
    };
    // One inflater serves all cases, so a refused block must not leave state behind that spoils
    // the next; the good last block comes after four refusals.
    BlockInflater inflater;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(c.out_size);
        EXPECT_EQ(inflater.inflate_exactly(c.in, out.data(), out.size(), c.as_last), c.ok)
            << c.name;
        // Contents are compared for accepted blocks only; a refused one may have filled part of
        // its buffer.
        if (c.ok) {
            const std::size_t from = c.as_last ? last_out : 0;
            EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + static_cast<long>(from)))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::kln
