/*
 * Exports a video together with its telemetry by copying the source's top-level boxes and adding
 * one uuid box that holds the encoded payload. Encoding, planning and the length checks come
 * first, so a bad sample count or a malformed source is reported before the target is created.
 * Then the planned boxes are copied in order, with the telemetry box ahead of the first mfra box
 * or at the end. Commit is the last step, and every earlier failure returns without reaching it.
 */
#include <cstdio>
#include <cstring>

#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry_files/kln/byte_sink.hpp"
#include "telemetry_files/kln/native_payload_writer.hpp"
#include "telemetry_files/kln/replacing_file.hpp"
#include "telemetry_files/mp4/mp4_boxes.hpp"

namespace kelvanor::telemetry {
namespace {

NativeFileError io(const std::string& message) {
    return NativeFileError::io_error(message);
}

// The telemetry box: a 32-bit size (64-bit when the payload is too long for
// it), "uuid", the identifier and the payload.
std::vector<std::uint8_t> telemetry_box(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> box;
    // Appends the lowest `bytes` bytes of the value, highest first: 264 in four bytes is 00 00 01
    // 08.
    auto put_be = [&box](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) {
            box.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    // The 24 bytes are size, type and identifier (4 + 4 + 16), so a payload of 100 bytes makes a
    // box of 124.
    const std::uint64_t small_size = payload.size() + 24;
    if (small_size <= UINT32_MAX) {
        put_be(small_size, 4);
        box.insert(box.end(), {'u', 'u', 'i', 'd'});
    } else {
        // A size field of 1 announces the 64-bit size after the type; those 8 more bytes raise the
        // overhead to 32.
        put_be(1, 4);
        box.insert(box.end(), {'u', 'u', 'i', 'd'});
        put_be(payload.size() + 32, 8);
    }
    box.insert(box.end(), mp4::native_box_id.begin(), mp4::native_box_id.end());
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

// The source's top-level boxes that go into the export, in file order; an
// older telemetry box is left out so that it is replaced, never duplicated.
std::expected<std::vector<mp4::BoxHeader>, NativeFileError> plan_boxes(
    const kln::BinaryFile& source, std::uint64_t length) {
    std::vector<mp4::BoxHeader> plan;
    std::uint64_t start = 0;
    while (start < length) {
        auto header = mp4::read_box_header(source, start, length);
        if (!header) {
            return std::unexpected(io(header.error().message));
        }
        if (!header->has_value()) {
            break;  // trailing bytes too few for a header belong to no box
        }
        const mp4::BoxHeader& box = **header;
        // Tested before the addition, because a wrapped end could look like a valid position
        // inside the file.
        if (box.size > UINT64_MAX - box.start) {
            return std::unexpected(io("MP4 box length overflow"));
        }
        const std::uint64_t end = box.start + box.size;
        // A size below the header's would let the walk stall or land inside the header. In a file
        // of 1000 bytes, a box at 900 with size 200 would end at 1100 and is refused.
        if (box.size < box.header_length || end > length) {
            return std::unexpected(io("Invalid or truncated MP4 box"));
        }
        bool replaced = false;
        // A uuid box too short to hold an identifier cannot be the telemetry box and is copied
        // like the others.
        if (box.is("uuid") && box.size >= box.header_length + 16u) {
            std::array<std::uint8_t, 16> id{};
            if (auto read = source.read_exact_at(box.start + box.header_length, id); !read) {
                return std::unexpected(io(read.error().message));
            }
            replaced = id == mp4::native_box_id;
        }
        if (!replaced) {
            plan.push_back(box);
        }
        // Moves on whether the box was planned or left out.
        start = end;
    }
    return plan;
}

std::expected<void, NativeFileError> copy_box(const kln::BinaryFile& source,
                                              const mp4::BoxHeader& box, std::FILE* out,
                                              std::vector<std::uint8_t>& buffer) {
    // Copies the box unchanged, header included, in pieces of at most the buffer's size. The
    // buffer must not be empty, since a zero-length read would be taken for a vanished source.
    std::uint64_t at = box.start;
    std::uint64_t left = box.size;
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        auto got = source.read_at(at, {buffer.data(), want});
        if (!got) {
            return std::unexpected(io(got.error().message));
        }
        // The plan checked that the box lies within the file, so reading nothing here means the
        // source has shrunk. Without this return the loop would never end.
        if (*got == 0) {
            return std::unexpected(io("Video changed during export"));
        }
        if (std::fwrite(buffer.data(), 1, *got, out) != *got) {
            return std::unexpected(io(std::strerror(errno)));
        }
        // Advances by what was really read, so a short read is simply continued.
        at += *got;
        left -= *got;
    }
    return {};
}

}  // namespace

std::expected<void, NativeFileError> write_xkln_file(
    const TelemetryFile& file, const std::filesystem::path& source_video,
    const std::filesystem::path& destination,
    const std::vector<std::optional<double>>& video_times) {
    // Checked before anything is created.
    const TelemetryFileState state = file.state_copy();
    // The payload needs one entry per sample, in which a time may be absent but the entry may not.
    if (video_times.size() != state.sample_count()) {
        return std::unexpected(NativeFileError::invalid_input(
            "video sync time count mismatch (" + std::to_string(video_times.size()) + " vs " +
            std::to_string(state.sample_count()) + ")"));
    }
    // Encoded wholly in memory, because the box states its size ahead of the payload.
    kln::MemorySink payload;
    if (auto encoded = kln::write_native_payload(state, payload, video_times); !encoded) {
        return std::unexpected(io(encoded.error()));
    }
    auto source = kln::BinaryFile::open(source_video);
    if (!source) {
        return std::unexpected(io(source.error().message));
    }
    auto length = source->length();
    if (!length) {
        return std::unexpected(io(length.error().message));
    }
    auto plan = plan_boxes(*source, *length);
    if (!plan) {
        return std::unexpected(plan.error());
    }
    const std::vector<std::uint8_t> box = telemetry_box(payload.bytes());
    // The sum serves only to refuse an export whose length would not fit in 64 bits.
    std::uint64_t total = box.size();
    for (const mp4::BoxHeader& planned : *plan) {
        if (planned.size > UINT64_MAX - total) {
            return std::unexpected(io("Export length overflow"));
        }
        total += planned.size;
    }

    // Written beside the destination, so the source is never overwritten while
    // it is read, even when both name the same file.
    auto target = kln::ReplacingFile::create(destination);
    if (!target) {
        return std::unexpected(io(target.error()));
    }
    // One buffer of 1 MiB is reused for all boxes, so memory use does not grow with the video.
    std::vector<std::uint8_t> buffer(1 << 20);
    bool box_written = false;
    auto write_box = [&]() -> std::expected<void, NativeFileError> {
        // Set before writing, so that a second mfra box cannot bring in a second copy; a failed
        // write ends the export anyway.
        box_written = true;
        if (std::fwrite(box.data(), 1, box.size(), target->stream()) != box.size()) {
            return std::unexpected(io(std::strerror(errno)));
        }
        return {};
    };
    for (const mp4::BoxHeader& planned : *plan) {
        // Readers look for mfra from the end of the file, so the telemetry box goes in front of
        // it.
        if (!box_written && planned.is("mfra")) {
            if (auto written = write_box(); !written) {
                return written;
            }
        }
        if (auto copied = copy_box(*source, planned, target->stream(), buffer); !copied) {
            return copied;
        }
    }
    if (!box_written) {
        if (auto written = write_box(); !written) {
            return written;
        }
    }
    // Reached only when every box was written in full.
    if (auto committed = target->commit(); !committed) {
        return std::unexpected(io(committed.error()));
    }
    return {};
}

}  // namespace kelvanor::telemetry
