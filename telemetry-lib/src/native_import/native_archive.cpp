#include "telemetry-lib/native_import/native_archive.hpp"
#include "telemetry-lib/util/background_bytes.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/threaded_sha256.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t samples_payload_limit = 1048576;
constexpr std::uint64_t lap_payload_limit = 65536;
constexpr std::uint8_t frame_kind_count = 5;
// The writer's blocks: a few large writes. While one block fills, the others
// are hashed and written; more than two let a thread that was held up by a
// busy machine fall behind for a while without holding up the writer.
constexpr std::size_t writer_block_size = 131072;
constexpr std::size_t writer_block_count = 4;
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

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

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

bool is_sha256_text(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// ---- writer ----

struct NativeArchiveWriter::Output {
    explicit Output(std::FILE* file)
        : file(file),
          blocks(writer_block_count * writer_block_size),
          writing([this](std::span<const std::uint8_t> bytes) { write(bytes); }) {}

    std::span<std::uint8_t> block() {
        return std::span<std::uint8_t>(blocks).subspan(block_index * writer_block_size,
                                                       writer_block_size);
    }
    // Runs on the writing thread; after a failure nothing more is written.
    // An interrupted write goes on with the bytes it had not taken.
    void write(std::span<const std::uint8_t> bytes) {
        while (write_error == 0 && !bytes.empty()) {
            errno = 0;
            const std::size_t taken = std::fwrite(bytes.data(), 1, bytes.size(), file);
            bytes = bytes.subspan(taken);
            if (bytes.empty()) {
                break;
            }
            if (errno == EINTR) {
                std::clearerr(file);
            } else {
                write_error = errno != 0 ? errno : write_zero;
            }
        }
    }

    std::FILE* file;
    // One block fills while both threads read the others; a block is free
    // again once both have passed the end of what it last held.
    std::vector<std::uint8_t> blocks;
    std::size_t block_index = 0;
    std::array<std::uint64_t, writer_block_count> block_ends{};
    std::size_t filled = 0;
    std::atomic<int> write_error{0};
    // Declared after the blocks, so both threads stop before the blocks go.
    ThreadedSha256 digest;
    BackgroundBytes writing;
};

NativeArchiveWriter::NativeArchiveWriter(std::FILE* file)
    : output_(std::make_unique<Output>(file)) {}

NativeArchiveWriter::NativeArchiveWriter(NativeArchiveWriter&& other) noexcept = default;

NativeArchiveWriter::~NativeArchiveWriter() {
    discard();
}

void NativeArchiveWriter::discard() {
    if (output_ != nullptr) {
        // The caller's file keeps what was written of it, up to the last whole frame.
        output_->writing.update(output_->block().first(output_->filled));
        output_->writing.wait();
        std::FILE* file = output_->file;
        output_.reset();  // stops the threads before the file closes under them
        std::fclose(file);
    }
}

std::expected<NativeArchiveWriter, std::string> NativeArchiveWriter::create_in(
    std::FILE* file, const NativeImportHeader& header,
    std::optional<NativeArchiveDeadline> deadline) {
    auto metadata = header.write();
    if (!metadata) {
        std::fclose(file);
        return std::unexpected(metadata.error());
    }
    // Whole blocks are written at a time, so the stream needs no buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    NativeArchiveWriter writer(file);
    if (auto started = writer.start(*metadata, std::move(deadline)); !started) {
        return std::unexpected(started.error());
    }
    return writer;
}

// The magic, the metadata length and the metadata, each refused once the
// deadline has passed.
std::expected<void, std::string> NativeArchiveWriter::start(
    std::span<const std::uint8_t> metadata, std::optional<NativeArchiveDeadline> deadline) {
    if (deadline) {
        set_deadline(deadline->at, std::move(deadline->timeout_text));
    }
    const auto length = little_endian::u32_bytes(static_cast<std::uint32_t>(metadata.size()));
    for (std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(native_archive_magic),
                                               std::span<const std::uint8_t>(length), metadata}) {
        if (past_deadline()) {
            return std::unexpected(timeout_text_);
        }
        if (auto put = this->put(part); !put) {
            return put;
        }
    }
    running_size_ = metadata.size() + 13;
    return {};
}

bool NativeArchiveWriter::past_deadline() const {
    return deadline_ && execution_clock_tick(std::chrono::steady_clock::now()) >= *deadline_;
}

// Hands the filled part of the block to both threads and turns to the next
// block once they are done with what it held. A write that failed meanwhile
// is reported here.
std::expected<void, std::string> NativeArchiveWriter::hand_block() {
    Output& out = *output_;
    const std::span<const std::uint8_t> full = out.block().first(out.filled);
    out.digest.update(full);
    out.writing.update(full);
    out.block_ends[out.block_index] = out.writing.handed_over();
    out.block_index = (out.block_index + 1) % writer_block_count;
    out.filled = 0;
    out.digest.wait_for(out.block_ends[out.block_index]);
    out.writing.wait_for(out.block_ends[out.block_index]);
    if (const int error = out.write_error; error != 0) {
        return std::unexpected(write_failure(error));
    }
    return {};
}

std::expected<void, std::string> NativeArchiveWriter::put(std::span<const std::uint8_t> bytes) {
    if (output_ == nullptr) {
        return std::unexpected("Native archive writer is no longer usable.");
    }
    Output& out = *output_;
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), writer_block_size - out.filled);
        std::memcpy(out.block().data() + out.filled, bytes.data(), count);
        out.filled += count;
        bytes_ += count;
        bytes = bytes.subspan(count);
        if (out.filled == writer_block_size) {
            if (auto handed = hand_block(); !handed) {
                return handed;
            }
        }
    }
    return {};
}

void NativeArchiveWriter::set_deadline(ExecutionInstant deadline, std::string timeout_text) {
    deadline_ = deadline;
    timeout_text_ = std::move(timeout_text);
}

std::expected<void, std::string> NativeArchiveWriter::write_frame(
    NativeArchiveFrameKind kind, std::span<const std::uint8_t> payload) {
    if ((previous_ && kind < *previous_) || previous_ == NativeArchiveFrameKind::End ||
        !native_frame_length_allowed(kind, payload.size())) {
        return std::unexpected(order_or_size_text);
    }
    const std::uint64_t size =
        saturating_add(running_size_, saturating_add(native_archive_frame_head, payload.size()));
    if (size > native_archive_byte_limit) {
        return std::unexpected("Native archive exceeds its byte limit.");
    }
    // Only a frame the archive would take is refused for time: a wrong frame is
    // the caller's fault whenever it comes.
    if (past_deadline()) {
        return std::unexpected(timeout_text_);
    }
    running_size_ = size;
    const std::uint8_t kind_byte = static_cast<std::uint8_t>(kind);
    const auto length = little_endian::u32_bytes(static_cast<std::uint32_t>(payload.size()));
    for (std::span<const std::uint8_t> part : {std::span<const std::uint8_t>(&kind_byte, 1),
                                               std::span<const std::uint8_t>(length), payload}) {
        if (auto put = this->put(part); !put) {
            return put;
        }
    }
    previous_ = kind;
    return {};
}

std::expected<NativeArchiveReceipt, std::string> NativeArchiveWriter::finish() {
    if (previous_ != NativeArchiveFrameKind::End || output_ == nullptr) {
        return std::unexpected("Native archive is incomplete.");
    }
    auto written = hand_block();
    output_->writing.wait();
    if (written && output_->write_error != 0) {
        written = std::unexpected(write_failure(output_->write_error));
    }
    const std::string digest = to_hex(output_->digest.digest());
    std::FILE* file = output_->file;
    output_.reset();
    if (auto published = publish(file, std::move(written)); !published) {
        return std::unexpected(published.error());
    }
    return NativeArchiveReceipt{bytes_, digest};
}

// Flushes and closes the file; the first step that fails, the write of the
// last block included, says why.
std::expected<void, std::string> NativeArchiveWriter::publish(
    std::FILE* file, std::expected<void, std::string> written) {
    errno = 0;
    if (written && std::fflush(file) != 0) {
        written = std::unexpected(write_failure(errno));
    }
    errno = 0;
    if (std::fclose(file) != 0 && written) {
        written = std::unexpected(write_failure(errno));
    }
    return written;
}

// ---- frame reader ----

NativeArchiveFrames::NativeArchiveFrames(NativeArchiveReader reader, NativeImportHeader header,
                                         std::uint64_t running_size)
    : reader_(std::move(reader)), header_(std::move(header)), running_size_(running_size) {}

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
