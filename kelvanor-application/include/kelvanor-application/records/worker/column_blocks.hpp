#pragma once

// Column blocks in binary frame bodies, the fast form of a recorded source's
// Rows chunks: the file's own columns, in large pieces the worker reads
// straight into the admitted source's storage. Layout: the five bytes "\0KCB1",
// then source (16 bytes), native revision (u64), part (u8: a
// RecordedColumnPart, or 6 for the end of the columns), channel (u32), first
// element (u64), element count (u64), and the elements themselves (their raw
// little-endian bytes); integers little-endian. One block a frame; the end
// carries no elements. The worker answers each with the source's
// acknowledgement; the end's `through` counts every Rows chunk the columns
// stand for, and the Events and End chunks follow as fragments.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <memory>

#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::application::records::worker {

inline constexpr std::size_t column_block_head_bytes = 50;
inline constexpr std::uint8_t column_block_end = ::kelvanor::telemetry::recorded_column_part_count;
// Elements of one block at most: 4 MiB of 8-byte elements, well inside a frame.
inline constexpr std::uint64_t column_block_elements = 524'288;

struct ColumnBlockHead {
    Uuid source{};
    std::uint64_t native_revision = 0;
    std::uint8_t part = column_block_end;
    std::uint32_t channel = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

// True when the body's first bytes are a column block's magic.
bool is_column_block_frame(std::string_view head);
// The head of a block from the first column_block_head_bytes of its body;
// nothing when they break the layout.
std::optional<ColumnBlockHead> read_column_block_head(std::string_view head);
std::array<std::uint8_t, column_block_head_bytes> write_column_block_head(
    const ColumnBlockHead& head);
// Bytes of one element of a part (0 for the end and unknown parts).
std::uint64_t column_element_bytes(std::uint8_t part);

// One block to send: its head and the bytes of its elements. The bytes lie in
// the columns of `state` (or in `owned`), which must outlive the sending.
struct ColumnBlock {
    ColumnBlockHead head;
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<const std::vector<std::uint64_t>> owned;
};

// Every block of a sealed file's rows, the end last.
std::vector<ColumnBlock> column_blocks_of(const ::kelvanor::telemetry::TelemetryFileState& state,
                                          const Uuid& source, std::uint64_t native_revision);

// The Rows chunks of a publication that its column blocks stand for: the
// `through` of the end block's acknowledgement, after which its Events and
// End chunks follow.
std::uint64_t column_rows_chunks(const ::kelvanor::telemetry::RecordedHeader& header);

}  // namespace kelvanor::application::records::worker
