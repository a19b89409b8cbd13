/*
 * Finds the native telemetry payload in an MP4 file by walking its top-level boxes. Each header
 * gives the box's size, which leads to the next header, so box contents are skipped except for the
 * identifier of uuid boxes. A failed read is returned as an error, while a file that has no
 * matching box gives an empty optional.
 */
#include "telemetry_files/mp4/mp4_boxes.hpp"

#include <algorithm>
#include <cstring>

namespace kelvanor::telemetry::mp4 {
namespace {

// Most significant byte first: 00 00 01 08 gives 264. A count above 8 would push the leading bytes
// out of the result.
std::uint64_t read_be(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

std::expected<std::optional<BoxHeader>, IoFailure> read_box_header(const BinaryFile& file,
                                                                   std::uint64_t start,
                                                                   std::uint64_t file_length) {
    std::array<std::uint8_t, 8> head{};
    auto got = file.read_at(start, head);
    if (!got) {
        return std::unexpected(got.error());
    }
    // A short read is how a walk normally meets the end of the file, so it is no error.
    if (*got < head.size()) {
        return std::optional<BoxHeader>{};
    }
    BoxHeader box;
    box.start = start;
    std::memcpy(box.type.data(), head.data() + 4, 4);
    const std::uint64_t size32 = read_be(head.data(), 4);
    // A size of 1 means that the real size follows the type as 64 bits, making the header 16 bytes
    // long. If those bytes are missing, that is an error, not an end.
    if (size32 == 1) {
        std::array<std::uint8_t, 8> large{};
        if (auto read = file.read_exact_at(start + 8, large); !read) {
            return std::unexpected(read.error());
        }
        box.size = read_be(large.data(), 8);
        box.header_length = 16;
    } else if (size32 == 0) {
        // Size 0 means the box runs to the end of the file; the comparison keeps the subtraction
        // from wrapping when start lies beyond it.
        box.size = file_length >= start ? file_length - start : 0;
    } else {
        box.size = size32;
    }
    return box;
}

std::expected<std::optional<NativeBox>, IoFailure> find_native_box(const BinaryFile& file) {
    std::array<std::uint8_t, 12> first{};
    if (auto read = file.read_exact_at(0, first); !read) {
        return std::unexpected(read.error());
    }
    if (std::memcmp(first.data() + 4, "ftyp", 4) != 0) {
        return std::optional<NativeBox>{};
    }
    auto length = file.length();
    if (!length) {
        return std::unexpected(length.error());
    }
    std::uint64_t start = 0;
    while (true) {
        auto header = read_box_header(file, start, *length);
        if (!header) {
            return std::unexpected(header.error());
        }
        if (!header->has_value()) {
            return std::optional<NativeBox>{};
        }
        const BoxHeader& box = **header;
        // A box smaller than its own header ends the search.
        if (box.size < box.header_length) {
            return std::optional<NativeBox>{};
        }
        if (box.is("uuid")) {
            std::array<std::uint8_t, 16> id{};
            if (auto read = file.read_exact_at(start + box.header_length, id); !read) {
                return std::unexpected(read.error());
            }
            if (id == native_box_id) {
                // With an 8-byte header, 24 bytes precede the payload: a box of 1000 bytes at 32
                // has its payload at 56, 976 bytes long.
                const std::uint64_t used = std::uint64_t{box.header_length} + id.size();
                NativeBox found;
                found.payload_offset = start + used;
                found.payload_length = box.size > used ? box.size - used : 0;
                return found;
            }
        }
        if (box.size > UINT64_MAX - start) {
            return std::optional<NativeBox>{};  // the next box would start beyond any file
        }
        // The size is at least the header's 8 bytes by now, so start grows on every round and the
        // walk ends.
        start += box.size;
    }
}

}  // namespace kelvanor::telemetry::mp4
