#include "telemetry-lib/laps/derived_track_transfer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "execution_clock/held_clock.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

struct Preparation {
    TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    std::vector<DerivedTrackInput> inputs;
    std::vector<std::vector<LapPtr>> laps;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("derived-track-" + std::to_string(::getpid()) + ".ktrack"))
                           .string();

    Preparation() {
        for (std::uint8_t n = 1; n <= 2; ++n) {
            OutingBuilder builder(CircuitSpec{}, 10.0);
            builder.drive(150 + 10 * n, 60.0 - n);
            const FileHandle file = builder.build();
            SourceIdentity identity{};
            identity.fill(n);
            inputs.push_back(DerivedTrackInput{file, identity, true});
            std::vector<LapPtr> found;
            for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
                found.push_back(std::make_shared<const Lap>(std::move(lap)));
            }
            laps.push_back(std::move(found));
        }
    }
    ~Preparation() { std::filesystem::remove(path); }

    // Writes the archive as the worker would; returns its receipt.
    DerivedTrackReceipt write() const {
        auto writer = DerivedTrackWriter::create(path, inputs, track);
        EXPECT_TRUE(writer);
        std::vector<std::uint64_t> counts;
        std::vector<LapPtr> all;
        for (const auto& source : laps) {
            std::vector<Lap> plain;
            for (const LapPtr& lap : source) {
                plain.push_back(*lap);
            }
            const auto messages = encode_native_lap_transfer(plain);
            for (const auto& message : *messages) {
                EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::LapChunk, message));
            }
            auto encoder = OptimalEncoder::create(OptimalLap::from_laps(source), source);
            while (auto chunk = *encoder->next_chunk()) {
                EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::OptimalChunk, *chunk));
            }
            EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::SourceEnd, {}));
            counts.push_back(source.size());
            all.insert(all.end(), source.begin(), source.end());
        }
        auto global = OptimalEncoder::create(OptimalLap::from_laps(all), all);
        while (auto chunk = *global->next_chunk()) {
            EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::GlobalOptimalChunk, *chunk));
        }
        EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::ArchiveEnd, {}));
        auto receipt = (*writer)->finish(counts);
        EXPECT_TRUE(receipt);
        return *receipt;
    }
};

std::expected<DerivedTrack, std::string> receive(const Preparation& p, DerivedTrackReceipt receipt,
                                                 TrackHandle track,
                                                 std::optional<std::string> path = std::nullopt) {
    auto receiver =
        DerivedTrackReceiver::open(path.value_or(p.path), p.inputs, track, std::move(receipt));
    if (!receiver) {
        return std::unexpected(receiver.error());
    }
    for (int frames = 0; frames < 10000; ++frames) {
        auto result = (*receiver)->next_frame();
        if (!result) {
            const auto again = (*receiver)->next_frame();
            EXPECT_EQ(again.error(), "Derived track receiver is no longer usable.");
            return std::unexpected(result.error());
        }
        if (auto* done = std::get_if<DerivedTrack>(&*result)) {
            return std::move(*done);
        }
    }
    return std::unexpected("endless archive");
}

TEST(DerivedTrackTransfer, RoundTripGivesLapsAndOptimalLaps) {
    const Preparation p;
    const DerivedTrackReceipt receipt = p.write();
    EXPECT_EQ(receipt.bytes, std::filesystem::file_size(p.path));
    const auto track = receive(p, receipt, p.track);
    ASSERT_TRUE(track) << track.error();
    ASSERT_EQ(track->sources.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(track->sources[s].identity, p.inputs[s].identity);
        EXPECT_EQ(track->sources[s].laps.size(), p.laps[s].size());
        ASSERT_TRUE(track->sources[s].optimal);
    }
    ASSERT_TRUE(track->global_optimal);
    // The faster second outing gives every sector of the global optimal lap.
    for (const LapPtr& piece : track->global_optimal->pieces) {
        EXPECT_EQ(*piece->file, *p.inputs[1].file);
    }
    // The receipt digest may be written in upper case.
    DerivedTrackReceipt upper = receipt;
    for (char& c : upper.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(receive(p, upper, p.track));
}

// How far the open file at the path has been read, from the process's own table of open files;
// none when the path is not open.
std::optional<std::uint64_t> read_position(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        std::uint64_t position = 0;
        if (info >> key >> position && key == "pos:")
            return position;
    }
    return std::nullopt;
}

TEST(DerivedTrackTransfer, TheReceiverReadsTheArchiveInBlocksOf64KiB) {
    const Preparation p;
    const DerivedTrackReceipt receipt = p.write();
    // Bytes past the archive are refused only at its end, so they show how much the first read
    // of the header took.
    {
        std::ofstream grown(p.path, std::ios::binary | std::ios::app);
        grown << std::string(2 * derived_archive_buffer_size, '\0');
    }
    auto receiver = DerivedTrackReceiver::open(p.path, p.inputs, p.track, receipt);
    ASSERT_TRUE(receiver) << receiver.error();
    const auto position = read_position(p.path);
    ASSERT_TRUE(position);
    // A buffer keeps one byte back for a put-back.
    EXPECT_GE(*position, derived_archive_buffer_size - 1);
    EXPECT_LE(*position, derived_archive_buffer_size);
}

TEST(DerivedTrackTransfer, RefusesAnythingButTheArchiveItWasMadeFor) {
    const Preparation p;
    const DerivedTrackReceipt receipt = p.write();

    DerivedTrackReceipt short_digest = receipt;
    short_digest.sha256.pop_back();
    EXPECT_EQ(receive(p, short_digest, p.track).error(), "Invalid derived track receipt.");
    DerivedTrackReceipt counts = receipt;
    counts.lap_counts.push_back(1);
    EXPECT_EQ(receive(p, counts, p.track).error(), "Invalid derived track receipt.");

    // The same outings against an edited track.
    auto edited = std::make_shared<Track>(*p.track);
    edited->set_name("Edited Oval");
    EXPECT_EQ(receive(p, receipt, edited).error(),
              "Track or immutable source identity changed during transfer.");

    // One more byte at the end, then one payload byte changed.
    {
        std::ofstream out(p.path, std::ios::binary | std::ios::app);
        out.put('\0');
    }
    EXPECT_EQ(receive(p, receipt, p.track).error(),
              "Derived track archive changed or is incomplete.");
    p.write();
    std::fstream file(p.path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(-7, std::ios::end);  // inside the last global optimal chunk
    file.put('\x11');
    file.close();
    const auto changed = receive(p, receipt, p.track);
    ASSERT_FALSE(changed);
}

// A read that comes short of the bytes it needs fails as the other exact readers of the library
// do; a read the system refuses gives the system's text.
TEST(DerivedTrackTransfer, AShortOrFailedReadGivesTheReadersText) {
    const Preparation p;
    const DerivedTrackReceipt receipt = p.write();
    std::filesystem::resize_file(p.path, receipt.bytes - 3);  // inside the archive-end frame
    EXPECT_EQ(receive(p, receipt, p.track).error(), "failed to fill whole buffer");
    // A folder opens as a stream, but its first read is refused.
    const std::string folder = std::filesystem::path(p.path).parent_path().string();
    EXPECT_EQ(receive(p, receipt, p.track, folder).error(), "Is a directory");
}

TEST(DerivedTrackTransfer, WriterKeepsTheFrameOrder) {
    const Preparation p;
    auto writer = DerivedTrackWriter::create(p.path, p.inputs, p.track);
    ASSERT_TRUE(writer);
    const std::vector<std::uint8_t> payload{1};
    EXPECT_EQ((*writer)->write_frame(DerivedFrameKind::SourceEnd, {}),
              "Invalid derived track frame order.");
    EXPECT_EQ((*writer)->write_frame(DerivedFrameKind::LapChunk, {}),
              "Invalid derived track frame size.");
    EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::LapChunk, payload));
    EXPECT_EQ((*writer)->write_frame(DerivedFrameKind::GlobalOptimalChunk, payload),
              "Invalid derived track frame order.");
    EXPECT_EQ((*writer)->finish({0, 0}).error(), "Incomplete derived track archive.");
}

// The first write that would pass 64 MiB fails, and every later one fails the same way, however
// small: the archive is never continued past a refused piece.
TEST(DerivedTrackTransfer, AWriteOverTheLimitFailsAndSoDoesEveryLaterOne) {
    const Preparation p;
    auto writer = DerivedTrackWriter::create(p.path, p.inputs, p.track);
    ASSERT_TRUE(writer);
    const std::vector<std::uint8_t> full(65'536, 7);
    std::optional<std::string> failure;
    for (int frames = 0; !failure && frames < 2'000; ++frames) {
        failure = (*writer)->write_frame(DerivedFrameKind::LapChunk, full);
    }
    ASSERT_EQ(failure, "Derived track archive exceeds 64 MiB.");
    EXPECT_EQ((*writer)->write_frame(DerivedFrameKind::LapChunk, std::vector<std::uint8_t>{1}),
              "Derived track archive exceeds 64 MiB.");
}

// Once its deadline has passed, each write is refused with the caller's text, the header's
// as well: a slice that ran out while the archive was prepared leaves its file empty.
TEST(DerivedTrackTransfer, AWriteAfterTheDeadlineIsRefusedWithTheCallersText) {
    const Preparation p;
    const std::string slice_over = "Track transfer exceeded its execution slice.";
    testing::HeldClock clock;
    const ExecutionInstant deadline = clock.now() + std::chrono::seconds(10);
    auto writer = DerivedTrackWriter::create(p.path, p.inputs, p.track,
                                             DerivedTrackDeadline{deadline, slice_over});
    ASSERT_TRUE(writer);
    const std::vector<std::uint8_t> payload{1};
    EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::LapChunk, payload));
    clock.pass(deadline);
    EXPECT_EQ((*writer)->write_frame(DerivedFrameKind::OptimalChunk, payload), slice_over);

    std::filesystem::remove(p.path);
    auto late = DerivedTrackWriter::create(p.path, p.inputs, p.track,
                                           DerivedTrackDeadline{deadline, slice_over});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), slice_over);
    EXPECT_EQ(std::filesystem::file_size(p.path), 0u);
}

// A full device takes the bytes into the 64 KiB buffer and refuses them when they reach the
// file: a frame that overflows the buffer fails as it is written, a small archive when it is
// finished. Either way the system says why.
TEST(DerivedTrackTransfer, AFailingWriteOrFlushGivesTheSystemsText) {
    const Preparation p;
    const std::vector<std::uint8_t> payload{1};
    const std::vector<std::uint8_t> full(65'536, 7);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> laps;
        std::string write_failure;
        std::string finish_failure;
    };
    const std::vector<Case> cases = {
        {"a frame past the buffer", full, "No space left on device", ""},
        {"an archive within the buffer", payload, "", "No space left on device"},
    };
    for (const Case& c : cases) {
        auto writer = DerivedTrackWriter::create("/dev/full", {}, p.track);
        ASSERT_TRUE(writer) << c.name << ": " << writer.error();
        std::optional<std::string> failure =
            (*writer)->write_frame(DerivedFrameKind::GlobalOptimalChunk, c.laps);
        EXPECT_EQ(failure.value_or(""), c.write_failure) << c.name;
        if (failure) {
            continue;
        }
        EXPECT_FALSE((*writer)->write_frame(DerivedFrameKind::ArchiveEnd, {})) << c.name;
        const auto receipt = (*writer)->finish({});
        ASSERT_FALSE(receipt) << c.name;
        EXPECT_EQ(receipt.error(), c.finish_failure) << c.name;
    }
}

// An archive of the magic, a stated header length and the header bytes, with a receipt that
// covers exactly those bytes, so that the refusal comes from the header and not the receipt.
DerivedTrackReceipt write_crafted_header(const std::string& path, std::uint32_t stated_length,
                                         const std::vector<std::uint8_t>& header) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("KTRACK01", 8);
    for (int shift = 0; shift < 32; shift += 8) {
        out.put(static_cast<char>((stated_length >> shift) & 0xFF));
    }
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    return DerivedTrackReceipt{12 + header.size(), std::string(64, '0'), {0, 0}};
}

// A header of `outings` entries: a 32-byte digest, the count, then per outing 16 identity
// bytes, a one-byte sample count and a flag (18 bytes each).
std::vector<std::uint8_t> crafted_header(std::uint8_t outings) {
    std::vector<std::uint8_t> header(32, 0xAB);
    header.push_back(outings);
    for (std::uint8_t n = 0; n < outings; ++n) {
        header.insert(header.end(), 16, static_cast<std::uint8_t>(n + 1));
        header.push_back(1);
        header.push_back(0);
    }
    return header;
}

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(DerivedTrackTransfer, RefusesAHeaderOverItsLimitByLengthOrByDecodingCost) {
    const Preparation p;
    struct Case {
        const char* name;
        std::uint32_t stated_length;
        std::vector<std::uint8_t> header;
        std::string refusal;
    };
    // 81 outings take 1491 bytes, within the length limit, but cost 32 + 8 + 81 x 25 = 2065
    // against the decoding budget; 80 outings cost 2040 and decode (then differ from the inputs).
    const std::vector<Case> cases = {
        {"length over the limit", 2049, std::vector<std::uint8_t>(2049, 0),
         "Derived track header is too large."},
        {"decoding cost over the limit", 1491, crafted_header(81),
         "the value exceeds the decoding budget of 2048 bytes"},
        // Cut off at the fourth identity byte of the 81st outing: that byte is still within the
        // budget (2044), so the header is truncated, not over its cost.
        {"cut off inside an identity near the limit", 1476, truncated(crafted_header(81), 1476),
         "unexpected end of input: 1 more bytes needed"},
        {"decoding cost within the limit", 1473, crafted_header(80),
         "Track or immutable source identity changed during transfer."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.header.size(), c.stated_length) << c.name;
        const DerivedTrackReceipt receipt = write_crafted_header(p.path, c.stated_length, c.header);
        const auto receiver = DerivedTrackReceiver::open(p.path, p.inputs, p.track, receipt);
        ASSERT_FALSE(receiver) << c.name;
        EXPECT_EQ(receiver.error(), c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
