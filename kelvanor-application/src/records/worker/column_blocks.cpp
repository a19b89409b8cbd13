/*
 * Cuts a recorded file's columns into blocks, each a small head plus a view of raw bytes, and
 * reads and writes those heads. column_blocks_of drives the work: row columns first, then channel
 * values, video and gaps, then a closing block without bytes. Columns the state already holds are
 * viewed in place, while bitmaps, video times and gaps get buffers that their blocks keep alive
 * through a shared pointer. Blocks without such a pointer are valid only while the state's columns
 * are.
 */
#include "kelvanor-application/records/worker/column_blocks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application::records::worker {
namespace {

namespace le = telemetry::little_endian;
using telemetry::RecordedColumnPart;

constexpr std::string_view magic{"\0KCB1", 5};

// Copies nothing: the result points into the caller's values and shows them in the machine's own
// byte order.
template <typename T>
std::span<const std::uint8_t> bytes_of(std::span<const T> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// The blocks of one part, each at most column_block_elements long.
void add_part(std::vector<ColumnBlock>& blocks, ColumnBlockHead head,
              std::span<const std::uint8_t> bytes) {
    // The part must be one that column_element_bytes knows, since its 0 for others would be a
    // divisor here.
    const std::uint64_t element = column_element_bytes(head.part);
    const std::uint64_t count = bytes.size() / element;
    // If the limit were 1000, 2500 elements would give blocks starting at 0, 1000 and 2000, the
    // last with 500. An empty column gives no block at all.
    for (std::uint64_t first = 0; first < count; first += column_block_elements) {
        head.first = first;
        head.count = std::min(column_block_elements, count - first);
        // The null owner marks a view of memory held elsewhere; add_video fills it in afterwards
        // for its own buffer.
        blocks.push_back({head, bytes.subspan(first * element, head.count * element), nullptr});
    }
}

// A whole part kept in a buffer of its own (a bitmap, the gaps).
void add_owned(std::vector<ColumnBlock>& blocks, ColumnBlockHead head,
               std::vector<std::uint64_t> words) {
    // The words move into the shared buffer before the view is taken, so the view points at memory
    // the block itself holds. The result is one block whatever its length, not split as in
    // add_part.
    auto owned = std::make_shared<const std::vector<std::uint64_t>>(std::move(words));
    head.first = 0;
    head.count = owned->size();
    blocks.push_back({head, bytes_of(std::span<const std::uint64_t>(*owned)), owned});
}

// One bit per sample, lowest bit first: index 70 sets bit 6 of word 1, and 130 samples need 3
// words. Unused bits of the last word stay 0.
std::vector<std::uint64_t> presence_words(const telemetry::PresentSamples& present) {
    std::vector<std::uint64_t> words((present.length() + 63) / 64, 0);
    for (std::uint64_t index : present.indices()) {
        words[index / 64] |= std::uint64_t(1) << (index % 64);
    }
    return words;
}

// The video as the Rows chunks carry it: each row's time, and which rows
// have one when not all do.
void add_video(std::vector<ColumnBlock>& blocks, ColumnBlockHead head,
               const telemetry::VideoPositions& positions) {
    auto times = std::make_shared<std::vector<std::uint64_t>>(positions.size(), 0);
    std::vector<std::uint64_t> present((positions.size() + 63) / 64, 0);
    bool every_row = true;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i]) {
            // Copies the bits of the time unchanged into a 64-bit word, with no numeric
            // conversion. Rows without a video keep 0, which only the bitmap can tell from a real
            // time of 0.
            std::memcpy(&(*times)[i], &positions[i]->time, 8);
            present[i / 64] |= std::uint64_t(1) << (i % 64);
        } else {
            every_row = false;
        }
    }
    const std::shared_ptr<const std::vector<std::uint64_t>> owned = times;
    add_part(blocks, head, bytes_of(std::span<const std::uint64_t>(*owned)));
    // add_part may have made several blocks over the one times buffer, and each needs a share in
    // it, because the local pointers end with this function. Matching on the part leaves the
    // blocks of other columns alone.
    for (auto& block : blocks) {
        if (block.head.part == head.part) {
            block.owned = owned;
        }
    }
    if (!every_row) {
        head.part = static_cast<std::uint8_t>(RecordedColumnPart::video_presence);
        add_owned(blocks, head, std::move(present));
    }
}

}  // namespace

bool is_column_block_frame(std::string_view head) {
    return head.starts_with(magic);
}

// Needs only the leading bytes of a frame, not its data. The part is checked against the upper
// bound, while channel, first and count are handed back as read.
std::optional<ColumnBlockHead> read_column_block_head(std::string_view head) {
    if (head.size() < column_block_head_bytes || !is_column_block_frame(head)) {
        return std::nullopt;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(head.data()) + magic.size();
    ColumnBlockHead block;
    std::memcpy(block.source.bytes.data(), at, 16);
    block.native_revision = le::load_u64(at + 16);
    block.part = at[24];
    block.channel = le::load_u32(at + 25);
    block.first = le::load_u64(at + 29);
    block.count = le::load_u64(at + 37);
    if (block.part > column_block_end) {
        return std::nullopt;
    }
    return block;
}

// Mirrors read_column_block_head: after the magic come source at 0, revision at 16, part at 24,
// channel at 25, first at 29 and count at 37, which makes 50 bytes with the magic.
std::array<std::uint8_t, column_block_head_bytes> write_column_block_head(
    const ColumnBlockHead& head) {
    std::array<std::uint8_t, column_block_head_bytes> bytes{};
    std::memcpy(bytes.data(), magic.data(), magic.size());
    std::uint8_t* at = bytes.data() + magic.size();
    std::memcpy(at, head.source.bytes.data(), 16);
    std::memcpy(at + 16, le::u64_bytes(head.native_revision).data(), 8);
    at[24] = head.part;
    std::memcpy(at + 25, le::u32_bytes(head.channel).data(), 4);
    std::memcpy(at + 29, le::u64_bytes(head.first).data(), 8);
    std::memcpy(at + 37, le::u64_bytes(head.count).data(), 8);
    return bytes;
}

std::uint64_t column_element_bytes(std::uint8_t part) {
    // Without a default label, compilers can warn when a new part is not listed here.
    switch (static_cast<RecordedColumnPart>(part)) {
        case RecordedColumnPart::sample_revisions:
            return 4;
        case RecordedColumnPart::timestamps:
        case RecordedColumnPart::sample_ids:
        case RecordedColumnPart::values:
        case RecordedColumnPart::presence:
        case RecordedColumnPart::gaps:
        case RecordedColumnPart::video_times:
        case RecordedColumnPart::video_presence:
            return 8;
    }
    return 0;
}

std::vector<ColumnBlock> column_blocks_of(const telemetry::TelemetryFileState& state,
                                          const Uuid& source, std::uint64_t native_revision) {
    std::vector<ColumnBlock> blocks;
    const ColumnBlockHead base{.source = source, .native_revision = native_revision};
    // Starts from the shared source and revision each time, so no channel number leaks from one
    // column into the next.
    auto head = [&](RecordedColumnPart part, std::uint32_t channel = 0) {
        ColumnBlockHead h = base;
        h.part = static_cast<std::uint8_t>(part);
        h.channel = channel;
        return h;
    };
    add_part(blocks, head(RecordedColumnPart::timestamps),
             bytes_of(std::span<const double>(*state.timestamps)));
    add_part(blocks, head(RecordedColumnPart::sample_ids),
             bytes_of(std::span<const std::uint64_t>(*state.sample_ids)));
    add_part(blocks, head(RecordedColumnPart::sample_revisions),
             bytes_of(std::span<const std::uint32_t>(*state.sample_revisions)));
    for (std::uint32_t j = 0; j < state.channels->size(); ++j) {
        const telemetry::ChannelValues& values = (*state.channels)[j].values;
        add_part(blocks, head(RecordedColumnPart::values, j),
                 values.is_int() ? bytes_of(values.dense_ints()) : bytes_of(values.dense_floats()));
        // The bitmap is sent only when some sample is missing, so a channel without a presence
        // block has a value in every row.
        if (values.present().count() != values.size()) {
            add_owned(blocks, head(RecordedColumnPart::presence, j),
                      presence_words(values.present()));
        }
    }
    if (state.video_positions != nullptr) {
        add_video(blocks, head(RecordedColumnPart::video_times), *state.video_positions);
    }
    if (!state.discontinuities->empty()) {
        add_owned(blocks, head(RecordedColumnPart::gaps), *state.discontinuities);
    }
    // Closes the list even when no column gave a block, so the result is never empty. Its part
    // stays at the default of ColumnBlockHead.
    ColumnBlockHead end = base;
    blocks.push_back({end, {}, nullptr});
    return blocks;
}

std::uint64_t column_rows_chunks(const telemetry::RecordedHeader& header) {
    const std::uint64_t per_chunk =
        telemetry::recorded_rows_per_chunk(header.stream.channels.size());
    // Rounds up: 1001 rows at 500 per chunk give 3, and 0 rows give 0.
    return (header.rows + per_chunk - 1) / per_chunk;
}

}  // namespace kelvanor::application::records::worker
