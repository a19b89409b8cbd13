#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/util/threaded_sha256.hpp"

namespace kelvanor::telemetry {

inline constexpr std::size_t native_archive_buffer_size = 65536;

// A buffered reader over an open archive file that digests and counts every
// byte it hands out, whichever way the byte came (from the buffer or, for a
// large request on an empty buffer, straight from the file). Closes the file
// when dropped. The bytes are hashed on a thread of the reader's own from
// where they lie (the buffer, or the caller's memory for a direct read), so
// the caller decodes one frame while the reader still hashes it. A refill
// overwrites only bytes already hashed, and a direct read returns once its
// bytes are hashed.
class NativeArchiveReader {
  public:
    static std::expected<NativeArchiveReader, std::string> open(const std::filesystem::path& path);
    // Takes over an open file and a caller-made buffer (of any size above 0).
    NativeArchiveReader(std::FILE* file, std::vector<std::uint8_t> buffer);

    // Up to into.size() bytes; 0 only at the end of the file.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into);
    // Exactly into.size() bytes; an earlier end of file is an error.
    std::expected<void, std::string> read_exact(std::span<std::uint8_t> into);
    // Four bytes as an unsigned 32-bit little-endian value.
    std::expected<std::uint32_t, std::string> read_frame_length();

    std::uint64_t bytes_read() const { return bytes_read_; }
    // Lower-case hexadecimal digest of every byte handed out so far.
    std::string digest_hex() const;

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::expected<std::size_t, std::string> read_file(std::span<std::uint8_t> into);
    void hand_out(std::span<const std::uint8_t> bytes);
    std::expected<void, std::string> refill();

    std::unique_ptr<std::FILE, Closer> file_;
    std::vector<std::uint8_t> buffer_;
    // The current fill lies at the start of the buffer up to filled_; its
    // first byte was the fill_start_-th handed out.
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t fill_start_ = 0;
    // Behind a pointer: the thread keeps its address while the reader moves.
    std::unique_ptr<ThreadedSha256> digest_;
    std::uint64_t bytes_read_ = 0;
};

}  // namespace kelvanor::telemetry
