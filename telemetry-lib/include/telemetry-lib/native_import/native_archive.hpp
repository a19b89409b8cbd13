#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/native_import/native_archive_reader.hpp"
#include "telemetry-lib/native_import/native_import_header.hpp"
#include "telemetry-lib/util/sha256.hpp"

// The container both import transfers share: the magic "KNIMPORT3", a 32-bit
// metadata length and the metadata, then frames of a kind byte, a 32-bit
// payload length and the payload, ending with exactly one End frame. Frame
// kinds never decrease, and the whole archive stays within 97 MiB.
namespace kelvanor::telemetry {

enum class NativeArchiveFrameKind : std::uint8_t {
    Samples = 0,
    Laps = 1,
    Optimal = 2,
    GlobalOptimal = 3,
    End = 4,
};

inline constexpr std::array<std::uint8_t, 9> native_archive_magic = {'K', 'N', 'I', 'M', 'P',
                                                                     'O', 'R', 'T', '3'};
inline constexpr std::uint64_t native_archive_byte_limit = 101711872;
inline constexpr std::size_t native_archive_frame_head = 5;

// Whether a payload length suits a frame kind: 1 byte to 1 MiB for Samples,
// 1 byte to 64 KiB for the lap kinds, none for End.
bool native_frame_length_allowed(NativeArchiveFrameKind kind, std::uint64_t length);

// Length and digest of a finished archive file, as the writer reports them.
struct NativeArchiveReceipt {
    std::uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

// True for exactly 64 characters, each a digit or a letter a-f in either case.
bool is_sha256_text(std::string_view text);

// The instant on the calling thread's execution clock from which the writer
// refuses to write, and the text it refuses with.
struct NativeArchiveDeadline {
    ExecutionInstant at{};
    std::string timeout_text;
};

// Writes an archive into a file the caller created for it and opened for
// writing, under that file's own name from the first byte: nothing is renamed
// or removed, and an archive that is not finished stays as far as it was
// written. The bytes pass a 64 KiB buffer on their way to the file; exactly
// the bytes the buffer takes are hashed and counted for the receipt. All of it
// happens on the calling thread, whose execution clock gives the deadline.
class NativeArchiveWriter {
  public:
    // Takes `file` over and closes it when finished or dropped, its buffered
    // bytes written out. With a deadline, every write at or after it is refused
    // with its text, the magic and the header included: the transfer's slice
    // may run out while it prepares the header.
    static std::expected<NativeArchiveWriter, std::string> create_in(
        std::FILE* file, const NativeImportHeader& header,
        std::optional<NativeArchiveDeadline> deadline = std::nullopt);
    // The same with the header already encoded by `NativeImportHeader::write`, for a caller
    // that has to know the encoding fits before it creates the file.
    static std::expected<NativeArchiveWriter, std::string> create_in(
        std::FILE* file, std::span<const std::uint8_t> metadata,
        std::optional<NativeArchiveDeadline> deadline = std::nullopt);
    NativeArchiveWriter(NativeArchiveWriter&& other) noexcept;
    NativeArchiveWriter& operator=(NativeArchiveWriter&&) = delete;
    ~NativeArchiveWriter();

    // Refuses a kind below the previous one or a length its kind does not
    // allow ("Invalid native archive frame order or size."), then an archive
    // past 97 MiB ("Native archive exceeds its byte limit."), then writes the
    // kind, the length and the payload, each refused past the deadline.
    std::expected<void, std::string> write_frame(NativeArchiveFrameKind kind,
                                                 std::span<const std::uint8_t> payload);
    // "Native archive is incomplete." unless the last frame was End. A failed
    // write, flush or close gives its system text.
    std::expected<NativeArchiveReceipt, std::string> finish();

  private:
    struct Output;

    NativeArchiveWriter(std::FILE* file, std::optional<NativeArchiveDeadline> deadline);
    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);
    bool past_deadline() const;

    // The open file, its buffer and the digest of what the buffer took; none
    // once finished.
    std::unique_ptr<Output> output_;
    std::uint64_t bytes_ = 0;
    std::uint64_t running_size_ = 0;
    std::optional<NativeArchiveFrameKind> previous_;
    std::optional<NativeArchiveDeadline> deadline_;
};

// One frame read from an archive; End carries no payload.
struct NativeArchiveFrame {
    NativeArchiveFrameKind kind = NativeArchiveFrameKind::End;
    std::vector<std::uint8_t> payload;
};

// Reads an archive frame by frame under the container's rules.
class NativeArchiveFrames {
  public:
    // Checks the magic ("Unsupported native import archive."), the metadata
    // length ("Native archive metadata is too large.") and reads the header.
    static std::expected<NativeArchiveFrames, std::string> open(NativeArchiveReader reader);

    const NativeImportHeader& header() const { return header_; }
    bool ended() const { return ended_; }
    // The next frame. `past_end_text` is the transfer's own refusal of a read
    // after the End frame. A read that fails half-way leaves the reader
    // unusable ("Native archive reader is no longer usable."). After End, a
    // further byte in the file is "Trailing native archive bytes.".
    std::expected<NativeArchiveFrame, std::string> next(std::string_view past_end_text);
    // Length and digest of what was read; after End, of the whole file.
    std::uint64_t bytes_read() const { return reader_.bytes_read(); }
    std::string digest_hex() const { return reader_.digest_hex(); }

  private:
    NativeArchiveFrames(NativeArchiveReader reader, NativeImportHeader header,
                        std::uint64_t running_size);

    NativeArchiveReader reader_;
    NativeImportHeader header_;
    std::uint64_t running_size_ = 0;
    NativeArchiveFrameKind previous_ = NativeArchiveFrameKind::Samples;
    bool busy_ = false;
    bool ended_ = false;
};

}  // namespace kelvanor::telemetry
