/*
 * Makes native import archives on disk for the tests, by two routes. write_archive() goes through
 * the real writer: it captures a snapshot, derives the header, then writes samples, extra frames
 * and the End frame before it finishes. raw_archive() lays the same parts out by hand, so a test
 * can choose frame kinds and payloads freely. file_bytes() and put_bytes() move whole archives
 * between disk and memory, and ScratchFolder supplies the paths.
 */
#pragma once

// Archives written to a scratch folder for the native import tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recorded/recorded_fixture.hpp"
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/native_import/native_import_decoder.hpp"
#include "telemetry-lib/native_import/native_import_writing.hpp"

namespace kelvanor::telemetry::testing {

// A folder of its own for each test, removed at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        // The test info is null when no test is running, so a ScratchFolder has to be created
        // inside a test.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of the same test apart. Two ScratchFolder objects in
        // one test get the same path, and the first one destroyed empties it for both.
        path_ = std::filesystem::temp_directory_path() /
                ("kelvanor-native-" + std::string(info->test_suite_name()) + "-" + info->name() +
                 "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;  // a leftover scratch folder harms nothing
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline NativeImportHeader header_for(const TelemetryFile& file) {
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    return native_import_header_of(snapshot.value().header(), file.state_copy());
}

// A writer into a new file at `path`, opened as the worker's operations hand one over.
inline std::expected<NativeArchiveWriter, std::string> writer_at(
    const std::filesystem::path& path, const NativeImportHeader& header,
    std::optional<NativeArchiveDeadline> deadline = std::nullopt) {
    // Mode "wb" truncates, so a second archive at the same path replaces the first.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::unexpected("cannot open " + path.string());
    }
    return NativeArchiveWriter::create_in(file, header, std::move(deadline));
}

// Writes the samples of `file` and then the extra frames given.
inline NativeArchiveReceipt write_archive(
    const std::filesystem::path& path, const TelemetryFile& file,
    const std::vector<std::pair<NativeArchiveFrameKind, std::vector<std::uint8_t>>>& extra = {}) {
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity).value();
    const TelemetryFileState state = file.state_copy();
    auto writer = writer_at(path, native_import_header_of(snapshot.header(), state));
    EXPECT_TRUE(writer.has_value()) << writer.error();
    EXPECT_TRUE(write_native_samples(*writer, snapshot, state).has_value());
    // Extra frames land after the samples and before End, in the order given.
    for (const auto& [kind, payload] : extra) {
        EXPECT_TRUE(writer->write_frame(kind, payload).has_value());
    }
    EXPECT_TRUE(writer->write_frame(NativeArchiveFrameKind::End, {}).has_value());
    auto receipt = writer->finish();
    EXPECT_TRUE(receipt.has_value());
    return *receipt;
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so the bytes come back unchanged; a file that
    // cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Appends the low byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
inline void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Magic, metadata and the frames given, byte by byte as a peer might send.
inline std::vector<std::uint8_t> raw_archive(
    const NativeImportHeader& header,
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& frames) {
    std::vector<std::uint8_t> bytes(native_archive_magic.begin(), native_archive_magic.end());
    std::vector<std::uint8_t> metadata;
    // encode() is used here because write() validates first and would refuse a header that a test
    // has broken on purpose.
    header.encode(metadata);
    put_u32(bytes, static_cast<std::uint32_t>(metadata.size()));
    bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    for (const auto& [kind, payload] : frames) {
        // The kind is a plain byte, so values outside NativeArchiveFrameKind fit too. Kind 200
        // with payload {7, 8} gives C8 02 00 00 00 07 08. No End frame is added; the caller lists
        // it if it is wanted.
        bytes.push_back(kind);
        put_u32(bytes, static_cast<std::uint32_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

}  // namespace kelvanor::telemetry::testing
