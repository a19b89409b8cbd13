// An archive written into a file its caller created: under that file's own name from the first
// byte, and left as far as it got when it is not finished.
#include <gtest/gtest.h>

#include <cstdio>

#include "native_import/native_import_fixture.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::file_bytes;
using testing::header_for;
using testing::rich_file;
using testing::ScratchFolder;

TEST(NativeArchiveInPlace, AnUnfinishedArchiveKeepsItsWholeFramesUnderItsOwnName) {
    ScratchFolder folder;
    const auto path = folder.file("prepared.knimport");
    const NativeImportHeader header = header_for(rich_file(3, 0));
    const std::size_t start = 13 + header.write()->size();
    const std::vector<std::uint8_t> payload(1000, 7);
    {
        auto writer = NativeArchiveWriter::create_in(std::fopen(path.c_str(), "wb"), header);
        ASSERT_TRUE(writer.has_value()) << writer.error();
        ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::Samples, payload).has_value());
        // A frame its kind does not allow is refused and writes nothing.
        ASSERT_FALSE(writer->write_frame(NativeArchiveFrameKind::End, payload).has_value());
    }
    const std::vector<std::uint8_t> kept = file_bytes(path);
    ASSERT_EQ(kept.size(), start + 5 + payload.size());
    EXPECT_TRUE(std::equal(native_archive_magic.begin(), native_archive_magic.end(), kept.begin()));
    EXPECT_EQ(kept[start], static_cast<std::uint8_t>(NativeArchiveFrameKind::Samples));
    EXPECT_FALSE(std::filesystem::exists(folder.file("prepared.knimport.partial")));

    // Finished, the same file is the archive the receipt describes.
    std::filesystem::remove(path);
    auto writer = NativeArchiveWriter::create_in(std::fopen(path.c_str(), "wb"), header);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::Samples, payload).has_value());
    ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::End, {}).has_value());
    const auto receipt = writer->finish();
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    const std::vector<std::uint8_t> archive = file_bytes(path);
    EXPECT_EQ(receipt->bytes, archive.size());
    EXPECT_EQ(receipt->sha256, to_hex(sha256(archive)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                            std::filesystem::directory_iterator()),
              1);
}

// A slice that ran out while the header was being prepared writes not even the
// header: the caller's file stays empty, and the text is the caller's.
TEST(NativeArchiveInPlace, AHeaderPastTheDeadlineIsNotWritten) {
    ScratchFolder folder;
    const auto path = folder.file("late.knimport");
    const NativeImportHeader header = header_for(rich_file(3, 0));
    const ExecutionInstant passed = execution_clock_tick(std::chrono::steady_clock::now());
    auto writer = NativeArchiveWriter::create_in(std::fopen(path.c_str(), "wb"), header,
                                                 NativeArchiveDeadline{passed, "slice over"});
    ASSERT_FALSE(writer.has_value());
    EXPECT_EQ(writer.error(), "slice over");
    EXPECT_TRUE(file_bytes(path).empty());
}

}  // namespace
}  // namespace kelvanor::telemetry
