#include "telemetry-lib/native_import/native_archive.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "native_import/native_import_fixture.hpp"
#include "support/file_size_limit.hpp"
#include "telemetry-lib/util/threaded_sha256.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::file_bytes;
using testing::header_for;
using testing::rich_file;
using testing::ScratchFolder;

std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 131 + (i >> 9));
    }
    return bytes;
}

// An archive over several of the writer's blocks: samples, then lap frames of
// many sizes.
NativeArchiveReceipt write_large_archive(const std::filesystem::path& path) {
    std::vector<std::pair<NativeArchiveFrameKind, std::vector<std::uint8_t>>> extra;
    for (std::size_t size : {1u, 65536u, 5u, 40000u, 65535u, 3u, 65536u, 70u}) {
        for (int i = 0; i < 4; ++i) {
            extra.emplace_back(NativeArchiveFrameKind::Laps,
                               patterned(size, static_cast<std::uint8_t>(size + i)));
        }
    }
    return testing::write_archive(path, rich_file(3000, 5), extra);
}

TEST(NativeArchiveHashing, ThreadedDigestsEqualOnePassOverTheFile) {
    ScratchFolder folder;
    const auto path = folder.file("large.knimport");
    const NativeArchiveReceipt receipt = write_large_archive(path);
    const std::vector<std::uint8_t> bytes = file_bytes(path);
    ASSERT_GT(bytes.size(), std::size_t(1) << 20);  // four of the writer's blocks
    EXPECT_EQ(receipt.bytes, bytes.size());
    EXPECT_EQ(receipt.sha256, to_hex(sha256(bytes)));

    // Requests of many sizes, with buffers that are refilled in every way:
    // tiny ones, the archive's own size, and one larger than any request, so
    // that some requests go straight to the file.
    const std::size_t requests[] = {1, 4, 70000, 13, 65536, 24000, 5, 131072, 999};
    for (std::size_t buffer_size : {1u, 7u, 4096u, 65536u, 262144u}) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        NativeArchiveReader reader(file, std::vector<std::uint8_t>(buffer_size));
        std::vector<std::uint8_t> got;
        for (std::size_t i = 0; got.size() < bytes.size(); ++i) {
            std::vector<std::uint8_t> part(requests[i % std::size(requests)]);
            auto read = reader.read(part);
            ASSERT_TRUE(read.has_value()) << read.error();
            ASSERT_GT(*read, 0u) << buffer_size;
            got.insert(got.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(*read));
            if (i % 97 == 0) {  // a digest of what was handed out so far
                EXPECT_EQ(reader.digest_hex(), to_hex(sha256(std::span(bytes).first(got.size()))));
            }
        }
        std::uint8_t extra = 0;
        EXPECT_EQ(reader.read(std::span(&extra, 1)).value(), 0u);
        EXPECT_TRUE(got == bytes) << buffer_size;
        EXPECT_EQ(reader.bytes_read(), bytes.size());
        EXPECT_EQ(reader.digest_hex(), receipt.sha256) << buffer_size;
    }
}

TEST(NativeArchiveHashing, PiecesFromAnywhereHashInTheirOrder) {
    // Pieces that follow each other in memory and pieces that do not, more
    // of them than the thread is given at once.
    const std::vector<std::uint8_t> a = patterned(300000, 1);
    const std::vector<std::uint8_t> b = patterned(5000, 2);
    ThreadedSha256 threaded;
    Sha256 one_pass;
    for (std::size_t i = 0, at = 0; i < 500; ++i) {
        const std::size_t size = (i * 37) % 1200;
        const std::span<const std::uint8_t> piece =
            i % 3 == 0 ? std::span(b).subspan(i % 100, size) : std::span(a).subspan(at, size);
        if (i % 3 != 0) {
            at += size;
        }
        threaded.update(piece);
        one_pass.update(piece);
    }
    EXPECT_EQ(threaded.digest(), one_pass.digest());
    EXPECT_EQ(threaded.hashed(), threaded.handed_over());
}

std::ptrdiff_t thread_count() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

// The archive is hashed and written on the calling thread alone: the worker's slice counts
// that thread's processor time, which work on another thread would escape.
TEST(NativeArchiveHashing, TheWriterWorksOnTheCallingThreadAlone) {
    ScratchFolder folder;
    const auto path = folder.file("one.knimport");
    // The file is made first: making it may start threads of its own.
    const auto header = header_for(rich_file(3, 0));
    const std::ptrdiff_t before = thread_count();
    auto writer = testing::writer_at(path, header);
    ASSERT_TRUE(writer.has_value()) << writer.error();
    const std::vector<std::uint8_t> full = patterned(1048576, 4);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::Samples, full).has_value());
    }
    EXPECT_EQ(thread_count(), before);
    ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::End, {}).has_value());
    const auto receipt = writer->finish();
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ(receipt->sha256, to_hex(sha256(file_bytes(path))));
}

// The file keeps what it took before the failure, and the failure is the file's own.
TEST(NativeArchiveHashing, FailedWriteMidWayIsReportedAndKeepsWhatWasWritten) {
    ScratchFolder folder;
    const auto path = folder.file("kept.knimport");
    std::string error;
    std::string finished;
    {
        auto writer = testing::writer_at(path, header_for(rich_file(3, 0)));
        ASSERT_TRUE(writer.has_value());
        const testing::FileSizeLimit limit(1500000);
        const std::vector<std::uint8_t> full = patterned(1048576, 9);
        for (int i = 0; i < 4 && error.empty(); ++i) {
            auto written = writer->write_frame(NativeArchiveFrameKind::Samples, full);
            if (!written) {
                error = written.error();
            }
        }
        (void)writer->write_frame(NativeArchiveFrameKind::End, {});
        finished = writer->finish().error();
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(finished, "File too large");
    const std::vector<std::uint8_t> kept = file_bytes(path);
    EXPECT_EQ(kept.size(), 1500000u);
    EXPECT_TRUE(std::equal(native_archive_magic.begin(), native_archive_magic.end(), kept.begin()));
}

}  // namespace
}  // namespace kelvanor::telemetry
