/*
 * Writes and reads an archive made of a magic, a length-prefixed metadata block and a run of
 * frames, each with a kind byte, a four-byte length and a payload. The writer buffers, hashes and
 * counts what it takes, and is completed by an End frame followed by finish. The reader checks the
 * opening part once and then gives one frame per call up to End. Both sides hold frames to the
 * same rules: kinds may repeat but not go down, lengths stay in the range of their kind, and a
 * running size stays within one limit.
 */
#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/util/little_endian.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t samples_payload_limit = 1048576;
constexpr std::uint64_t lap_payload_limit = 65536;
// Kind bytes 0 to 4 are known to the reader. A new kind needs this count raised too, or its frames
// are refused as unknown.
constexpr std::uint8_t frame_kind_count = 5;
constexpr std::size_t writer_buffer_size = 65536;
constexpr const char* order_or_size_text = "Invalid native archive frame order or size.";
// Recorded for a write the file took nothing of and gave no reason for.
constexpr int write_zero = -1;

// A failed write, flush or close, in the system's own words.
std::string write_failure(int error) {
    if (error == write_zero || error == 0) {
        return "failed to write whole buffer";
    }
    return std::strerror(error);
}

// Stays at the largest value instead of wrapping, so an oversized sum cannot come out small and
// pass a limit check: the maximum less 1, plus 5, gives the maximum and not 3.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

// Shared by writer and reader, so that one does not produce a length the other refuses. A payload
// of 65537 bytes passes as Samples but is one byte too long for a lap or optimal frame, and an
// empty payload is right for End alone.
bool native_frame_length_allowed(NativeArchiveFrameKind kind, std::uint64_t length) {
    switch (kind) {
        case NativeArchiveFrameKind::Samples:
            return length >= 1 && length <= samples_payload_limit;
        case NativeArchiveFrameKind::End:
            return length == 0;
        default:
            return length >= 1 && length <= lap_payload_limit;
    }
}

// Looks at the form only. Both letter cases pass, so two accepted texts can stand for the same
// hash and still differ as strings.
bool is_sha256_text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// ---- writer ----

// The buffered writer in front of the file. A piece smaller than the room left
// is copied into the buffer; a larger one first sends the buffer to the file
// and then goes into the emptied buffer, or straight to the file when it fills
// a buffer of its own.
struct NativeArchiveWriter::Output {
    // All writing goes through the descriptor, past the stream's own buffer. Anything the caller
    // had left unflushed in the stream would reach the file only at fclose, after the archive's
    // bytes.
    explicit Output(std::FILE* file) : file(file), fd(::fileno(file)) {
        buffer.reserve(writer_buffer_size);
    }
    // Still finds an open file when the writer is dropped before a successful finish. An
    // interrupted write is tried again, while any other error ends the loop and gives up the rest.
    ~Output() {
        if (file == nullptr) {
            return;  // closed by finish
        }
        // What the file took stays, the buffered bytes included; nothing more can
        // be done about a failure here.
        while (!buffer.empty() && send_buffer() == EINTR) {
        }
        std::fclose(file);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // How many bytes of `bytes` were taken, or the error number of the file.
    std::expected<std::size_t, int> offer(std::span<const std::uint8_t> bytes) {
        // The comparison is strict: with 65000 bytes held, 535 more are copied in, while 536,
        // which would fill the buffer exactly, first send the 65000 to the file.
        if (bytes.size() < writer_buffer_size - buffer.size()) {
            buffer.insert(buffer.end(), bytes.begin(), bytes.end());
            return bytes.size();
        }
        // Older bytes must leave first to keep the file in order. On an error nothing of the new
        // piece has been taken, so the caller can offer the same piece again.
        if (const int error = send_buffer(); error != 0) {
            return std::unexpected(error);
        }
        if (bytes.size() < writer_buffer_size) {
            buffer.assign(bytes.begin(), bytes.end());
            return bytes.size();
        }
        // The file may take less than the whole piece; the count goes back to write_all, which
        // offers the rest.
        const ::ssize_t taken = ::write(fd, bytes.data(), bytes.size());
        if (taken < 0) {
            return std::unexpected(errno);
        }
        return static_cast<std::size_t>(taken);
    }

    // Sends the buffer to the file; what the file took leaves the buffer even
    // when the rest fails. 0, or the error number.
    int send_buffer() {
        std::size_t sent = 0;
        int error = 0;
        while (sent < buffer.size()) {
            const ::ssize_t taken = ::write(fd, buffer.data() + sent, buffer.size() - sent);
            if (taken <= 0) {
                error = taken < 0 ? errno : write_zero;
                break;
            }
            sent += static_cast<std::size_t>(taken);
        }
        // Dropping exactly what was sent keeps a repeated call from writing bytes twice: if 40000
        // of 65536 went out, the other 25536 move to the front and go next.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(sent));
        return error;
    }

    // Null once finish has taken the stream over for closing.
    std::FILE* file;
    int fd;
    std::vector<std::uint8_t> buffer;
    // Fed by write_all as bytes are taken, so it also covers those still waiting in the buffer.
    Sha256 digest;
};

NativeArchiveWriter::NativeArchiveWriter(std::FILE* file,
                                         std::optional<NativeArchiveDeadline> deadline)
    : output_(std::make_unique<Output>(file)), deadline_(std::move(deadline)) {}

NativeArchiveWriter::NativeArchiveWriter(NativeArchiveWriter&& other) noexcept = default;

NativeArchiveWriter::~NativeArchiveWriter() = default;

// The stream belongs to this call from the start. When the header cannot be encoded there is no
// writer yet to close it, so it is closed here.
std::expected<NativeArchiveWriter, std::string> NativeArchiveWriter::create_in(
    std::FILE* file, const NativeImportHeader& header,
    std::optional<NativeArchiveDeadline> deadline) {
    auto metadata = header.write();
    if (!metadata) {
        std::fclose(file);
        return std::unexpected(metadata.error());
    }
    return create_in(file, *metadata, std::move(deadline));
}

// The opening bytes go through write_all, so they count towards the hash and the byte total. On an
// error the local writer is destroyed, and its Output closes the file.
std::expected<NativeArchiveWriter, std::string> NativeArchiveWriter::create_in(
    std::FILE* file, std::span<const std::uint8_t> metadata,
    std::optional<NativeArchiveDeadline> deadline) {
    NativeArchiveWriter writer(file, std::move(deadline));
    const auto length = little_endian::u32_bytes(static_cast<std::uint32_t>(metadata.size()));
    for (std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(native_archive_magic),
                                               std::span<const std::uint8_t>(length), metadata}) {
        if (auto written = writer.write_all(part); !written) {
            return std::unexpected(written.error());
        }
    }
    // The 13 is 9 bytes of magic and 4 of length: metadata of 200 bytes starts the size at 213.
    // The reader starts from the same sum, so both reach the limit at the same frame.
    writer.running_size_ = metadata.size() + 13;
    return writer;
}

bool NativeArchiveWriter::past_deadline() const {
    return deadline_ && execution_clock_tick(std::chrono::steady_clock::now()) >= deadline_->at;
}

// Every piece is checked against the deadline before the buffer is offered
// any of it, and again before an interrupted offer is made once more.
std::expected<void, std::string> NativeArchiveWriter::write_all(
    std::span<const std::uint8_t> bytes) {
    // The output is gone after a completed finish, and also in a writer that has been moved from.
    if (output_ == nullptr) {
        return std::unexpected("Native archive writer is no longer usable.");
    }
    Output& out = *output_;
    while (!bytes.empty()) {
        if (past_deadline()) {
            return std::unexpected(deadline_->timeout_text);
        }
        const auto taken = out.offer(bytes);
        if (!taken && taken.error() == EINTR) {
            continue;
        }
        if (!taken) {
            return std::unexpected(write_failure(taken.error()));
        }
        // No progress on a piece that is not empty would keep this loop running without end, so it
        // is treated as a failed write.
        if (*taken == 0) {
            return std::unexpected(write_failure(write_zero));
        }
        // Only the part taken is hashed and counted. The rest comes round again, so each byte
        // enters the digest once even when the file takes a piece in several goes.
        out.digest.update(bytes.first(*taken));
        bytes_ += *taken;
        bytes = bytes.subspan(*taken);
    }
    return {};
}

std::expected<void, std::string> NativeArchiveWriter::write_frame(
    NativeArchiveFrameKind kind, std::span<const std::uint8_t> payload) {
    // An equal kind may follow, which lets one section span several frames. After End nothing is
    // accepted, not even a second End. A frame refused here has not been added to the running
    // size.
    if ((previous_ && kind < *previous_) || previous_ == NativeArchiveFrameKind::End ||
        !native_frame_length_allowed(kind, payload.size())) {
        return std::unexpected(order_or_size_text);
    }
    // The count keeps a refused frame, so a stream once past its limit stays failed.
    running_size_ =
        saturating_add(running_size_, saturating_add(native_archive_frame_head, payload.size()));
    if (running_size_ > native_archive_byte_limit) {
        return std::unexpected("Native archive exceeds its byte limit.");
    }
    const std::uint8_t kind_byte = static_cast<std::uint8_t>(kind);
    const auto length = little_endian::u32_bytes(static_cast<std::uint32_t>(payload.size()));
    for (std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(&kind_byte, 1),
                                               std::span<const std::uint8_t>(length), payload}) {
        if (auto written = write_all(part); !written) {
            return written;
        }
    }
    // Set only when head and payload have both been taken, so an End frame that failed midway does
    // not let finish accept the archive.
    previous_ = kind;
    return {};
}

// Sends the buffer to the file and closes it; the first step that fails says
// why. The file is closed either way.
std::expected<NativeArchiveReceipt, std::string> NativeArchiveWriter::finish() {
    // A second finish also stops here, because the first took the output away. If only the End
    // frame is missing, the stream stays with the writer and its destructor closes it.
    if (previous_ != NativeArchiveFrameKind::End || output_ == nullptr) {
        return std::unexpected("Native archive is incomplete.");
    }
    const std::unique_ptr<Output> out = std::move(output_);
    int error = 0;
    do {
        error = out->send_buffer();
    } while (error == EINTR);
    const std::string digest = to_hex(out->digest.digest());
    // Clearing the field before the close keeps the destructor of out from closing the same stream
    // again.
    std::FILE* file = std::exchange(out->file, nullptr);
    // Cleared so that an old value is not taken for the reason of this close. An error from
    // sending the buffer came first and is kept over one from the close.
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        return std::unexpected(write_failure(error));
    }
    return NativeArchiveReceipt{bytes_, digest};
}

// ---- frame reader ----

NativeArchiveFrames::NativeArchiveFrames(NativeArchiveReader reader, NativeImportHeader header,
                                         std::uint64_t running_size)
    : reader_(std::move(reader)), header_(std::move(header)), running_size_(running_size) {}

// Takes the parts in the order create_in writes them: magic, length, metadata.
std::expected<NativeArchiveFrames, std::string> NativeArchiveFrames::open(
    NativeArchiveReader reader) {
    std::array<std::uint8_t, 9> magic{};
    if (auto read = reader.read_exact(magic); !read) {
        return std::unexpected(read.error());
    }
    if (magic != native_archive_magic) {
        return std::unexpected("Unsupported native import archive.");
    }
    auto length = reader.read_frame_length();
    if (!length) {
        return std::unexpected(length.error());
    }
    // Tested before the vector is sized, so the length in the file cannot ask for more memory than
    // the limit allows.
    if (*length > native_import_metadata_limit) {
        return std::unexpected("Native archive metadata is too large.");
    }
    std::vector<std::uint8_t> metadata(*length);
    if (auto read = reader.read_exact(metadata); !read) {
        return std::unexpected(read.error());
    }
    auto header = NativeImportHeader::read(metadata);
    if (!header) {
        return std::unexpected(header.error());
    }
    return NativeArchiveFrames(std::move(reader), std::move(*header), *length + 13);
}

std::expected<NativeArchiveFrame, std::string> NativeArchiveFrames::next(
    std::string_view past_end_text) {
    if (busy_) {
        return std::unexpected("Native archive reader is no longer usable.");
    }
    if (ended_) {
        return std::unexpected(std::string(past_end_text));
    }
    // Set before the first byte is read and cleared only when the whole frame is good. After an
    // error the position may lie inside a frame, where further reading would take payload bytes
    // for a head, so later calls are refused.
    busy_ = true;
    std::uint8_t kind_byte = 0;
    if (auto read = reader_.read_exact(std::span<std::uint8_t>(&kind_byte, 1)); !read) {
        return std::unexpected(read.error());
    }
    auto length = reader_.read_frame_length();
    if (!length) {
        return std::unexpected(length.error());
    }
    if (kind_byte >= frame_kind_count) {
        return std::unexpected("Unknown native archive frame.");
    }
    const auto kind = static_cast<NativeArchiveFrameKind>(kind_byte);
    running_size_ = saturating_add(running_size_, native_archive_frame_head + *length);
    // Order, length and total size are settled before the payload is allocated: a lap frame that
    // claims 70000 bytes is refused without reserving them.
    if (running_size_ > native_archive_byte_limit || !native_frame_length_allowed(kind, *length) ||
        kind < previous_) {
        return std::unexpected(order_or_size_text);
    }
    NativeArchiveFrame frame{kind, std::vector<std::uint8_t>(*length)};
    if (auto read = reader_.read_exact(frame.payload); !read) {
        return std::unexpected(read.error());
    }
    previous_ = kind;
    if (kind == NativeArchiveFrameKind::End) {
        // End must also be the end of the file, so one more byte is asked for and exactly zero
        // must come back.
        std::uint8_t extra = 0;
        auto got = reader_.read(std::span<std::uint8_t>(&extra, 1));
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got != 0) {
            return std::unexpected("Trailing native archive bytes.");
        }
        ended_ = true;
    }
    busy_ = false;
    return frame;
}

}  // namespace kelvanor::telemetry
