/*
 * Locates the compressed payload of a native telemetry file, decodes it and builds a
 * TelemetryFile. The payload follows the eight magic bytes or sits in a box of an MP4 file;
 * probing stops once it is located. Reading maps the compressed bytes and first decodes them block
 * by block; if that yields nothing, the region is inflated whole and decoded again from the start.
 * Both routes end in build_file, which turns the decoded columns and metadata into file state.
 */
#include <sys/mman.h>

#include <array>
#include <charconv>
#include <cstring>

#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry_files/csv/csv_tokenizer.hpp"
#include "telemetry_files/kln/binary_file.hpp"
#include "telemetry_files/kln/block_index.hpp"
#include "telemetry_files/kln/native_payload_writer.hpp"
#include "telemetry_files/kln/payload_reader.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"
#include "telemetry_files/kln/streamed_payload.hpp"
#include "telemetry_files/mp4/mp4_boxes.hpp"

namespace kelvanor::telemetry {
namespace {

using kln::BinaryFile;
using kln::NativeContent;

// The same eight bytes that write_native_file puts first; the two must stay alike or written files
// would no longer be recognised.
constexpr std::array<std::uint8_t, 8> magic = {'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'};

NativeFileError io(const kln::IoFailure& failure) {
    return NativeFileError::io_error(failure.message);
}

// The compressed bytes of a file, mapped rather than copied.
class MappedRange {
  public:
    MappedRange() = default;
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;
    ~MappedRange() {
        if (base_ != nullptr) {
            munmap(base_, mapped_);
        }
    }

    // Call at most once per object, since only the last base_ is unmapped. A failed or empty
    // mapping leaves base_ null, so the destructor has nothing to release.
    std::expected<void, NativeFileError> map(const BinaryFile& file, std::uint64_t offset,
                                             std::uint64_t length) {
        if (length == 0) {
            return {};
        }
        const std::uint64_t page = 4096;
        // mmap needs a page-aligned offset, so the mapping starts at the multiple of 4096 at or
        // below it and the extra leading bytes are skipped in bytes_. Offset 5000 with length 100
        // maps 1004 bytes from 4096, and the span starts 904 bytes in.
        const std::uint64_t aligned = offset / page * page;
        mapped_ = static_cast<std::size_t>(length + (offset - aligned));
        void* base = mmap(nullptr, mapped_, PROT_READ, MAP_PRIVATE, file.descriptor(),
                          static_cast<off_t>(aligned));
        if (base == MAP_FAILED) {
            return std::unexpected(io(kln::last_os_failure()));
        }
        base_ = base;
        bytes_ = {static_cast<const std::uint8_t*>(base) + (offset - aligned),
                  static_cast<std::size_t>(length)};
        return {};
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    void* base_ = nullptr;
    std::size_t mapped_ = 0;
    std::span<const std::uint8_t> bytes_;
};

struct PayloadLocation {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool in_mp4 = false;
};

// An empty optional means the file was readable but holds no native payload: the probe reports
// that as false, the reader as an invalid format.
std::expected<std::optional<PayloadLocation>, NativeFileError> locate_payload(
    const BinaryFile& file) {
    std::array<std::uint8_t, 8> head{};
    if (auto read = file.read_exact_at(0, head); !read) {
        return std::unexpected(io(read.error()));
    }
    auto length = file.length();
    if (!length) {
        return std::unexpected(io(length.error()));
    }
    if (head == magic) {
        return PayloadLocation{8, *length - 8, false};
    }
    auto box = mp4::find_native_box(file);
    if (!box) {
        return std::unexpected(io(box.error()));
    }
    if (!box->has_value()) {
        return std::optional<PayloadLocation>{};
    }
    const std::uint64_t offset = (*box)->payload_offset;
    // The box's own length is cut to what the file holds, as touching mapped pages past the end
    // would raise SIGBUS. A box claiming 500 bytes at offset 800 of a 1000-byte file yields 200;
    // an offset at or past the end yields 0.
    const std::uint64_t available = offset < *length ? *length - offset : 0;
    return PayloadLocation{offset, std::min((*box)->payload_length, available), true};
}

// A time of microseconds since 1970 as a calendar date and time; nothing for a
// date outside the representable years.
std::optional<DateTime> date_time_from_microseconds(std::int64_t us) {
    constexpr std::int64_t per_second = 1'000'000;
    constexpr std::int64_t per_day = 86'400;
    std::int64_t seconds = us / per_second;
    std::int64_t micros = us % per_second;
    // Division truncates toward zero, so times before 1970 leave negative remainders that are
    // borrowed back here and for the days. For -1 this gives 999,999 microseconds and second -1,
    // then second 86,399 of day -1: the last microsecond of 1969.
    if (micros < 0) {
        micros += per_second;
        --seconds;
    }
    std::int64_t days = seconds / per_day;
    std::int64_t second_of_day = seconds % per_day;
    if (second_of_day < 0) {
        second_of_day += per_day;
        --days;
    }
    DateTime time = civil_from_days(days);
    if (time.year < -262'144 || time.year > 262'143) {
        return std::nullopt;
    }
    time.seconds_of_day = static_cast<std::uint32_t>(second_of_day);
    time.nanoseconds = static_cast<std::uint32_t>(micros * 1000);
    return time;
}

// "12,480,9001": ascending sample indices below the sample count.
std::expected<std::vector<std::uint64_t>, NativeFileError> parse_discontinuities(
    std::string_view text, std::uint64_t sample_count) {
    std::vector<std::uint64_t> indices;
    if (text.empty()) {
        return indices;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        // from_chars accepts no plus sign, so one is dropped first: "+12" reads as 12, while a
        // lone "+" becomes empty and is refused.
        if (piece.starts_with('+')) {
            piece.remove_prefix(1);
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first non-digit, hence the check that the whole piece was used.
        // "12a", "12," (empty last piece), an overflowing number, an index at or past the sample
        // count, and a repeated or descending index each refuse the whole list.
        const bool valid = !piece.empty() && error == std::errc() &&
                           end == piece.data() + piece.size() && value < sample_count &&
                           (indices.empty() || value > indices.back());
        if (!valid) {
            return std::unexpected(NativeFileError::invalid_file_format());
        }
        indices.push_back(value);
        if (comma == std::string_view::npos) {
            return indices;
        }
        start = comma + 1;
    }
}

std::expected<TelemetryFile, NativeFileError> build_file(NativeContent content,
                                                         const std::filesystem::path& path,
                                                         bool in_mp4) {
    std::vector<std::uint64_t> discontinuities;
    if (const auto entry = content.metadata.find(kln::discontinuities_key);
        entry != content.metadata.end()) {
        // Must run before the timestamps are moved into samples below, since their count is the
        // bound for the indices.
        auto parsed = parse_discontinuities(entry->second, content.timestamps.size());
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        discontinuities = std::move(*parsed);
        // The entry is removed so that it does not also appear as ordinary metadata; the set lives
        // in state->discontinuities.
        content.metadata.erase(entry);
    }

    TelemetrySamples samples{.display_name = std::move(content.display_name),
                             .start_time = std::nullopt,
                             .timestamps = std::move(content.timestamps),
                             .channels = std::move(content.channels),
                             .mandatory_channel_names = std::move(*content.mandatory_names),
                             .video_files = {},
                             .video_positions = std::nullopt,
                             .finish_point = content.finish_point,
                             .metadata = std::move(content.metadata),
                             .is_exact = content.is_exact,
                             .source = content.source};
    if (content.start_time_us) {
        samples.start_time = date_time_from_microseconds(*content.start_time_us);
    }
    // Index into video_files: 0 when the MP4 itself is the video, empty for a standalone native
    // file, whose positions then carry a time only.
    std::optional<std::uint64_t> video_file;
    if (in_mp4) {
        const std::string text = path.string();
        if (csv::valid_utf8_prefix(text) != text.size()) {
            return std::unexpected(NativeFileError::invalid_path());
        }
        samples.video_files.push_back(text);
        video_file = 0;
    }
    if (content.video_times) {
        VideoPositions positions;
        positions.reserve(content.video_times->size());
        for (const std::optional<double>& time : *content.video_times) {
            if (time) {
                positions.push_back(VideoPosition{video_file, *time});
            } else {
                // Rows without a time keep an empty entry, so positions stay aligned with the list
                // of times.
                positions.emplace_back();
            }
        }
        samples.video_positions = std::move(positions);
    }
    // Untrusted content: anything the file model refuses is not a valid file.
    auto state = build_state_from_samples(std::move(samples));
    if (!state) {
        return std::unexpected(NativeFileError::invalid_file_format());
    }
    state->discontinuities =
        std::make_shared<const std::vector<std::uint64_t>>(std::move(discontinuities));
    state->events = std::move(content.events);
    return TelemetryFile::from_state(std::move(*state));
}

// The content of a region made of independently compressed blocks, decoded
// block by block as the blocks are inflated, so that the payload is never held
// whole beside the columns. Nothing when the blocks cannot be found or anything
// about them fails: the region is then read whole, which gives the read's one
// answer (the same content, or the error a damaged file gets).
std::optional<NativeContent> read_streamed_content(std::span<const std::uint8_t> region) {
    auto payload = kln::StreamedPayload::open(region, max_native_payload_bytes);
    if (!payload) {
        return std::nullopt;
    }
    auto content = kln::read_payload(payload->bytes(), payload.get());
    // finish() runs only after a successful decode; when it fails, the already decoded content is
    // dropped too, and the caller starts over.
    if (!content || !payload->finish()) {
        return std::nullopt;
    }
    return std::move(*content);
}

}  // namespace

// Checks only where the payload would be, without decoding it, so a file probed as true can still
// fail to read.
std::expected<bool, NativeFileError> probe_native_file(const std::filesystem::path& path) {
    auto file = BinaryFile::open(path);
    if (!file) {
        return std::unexpected(io(file.error()));
    }
    auto location = locate_payload(*file);
    if (!location) {
        return std::unexpected(location.error());
    }
    return location->has_value();
}

std::expected<TelemetryFile, NativeFileError> read_native_file(const std::filesystem::path& path) {
    auto file = BinaryFile::open(path);
    if (!file) {
        return std::unexpected(io(file.error()));
    }
    auto location = locate_payload(*file);
    if (!location) {
        return std::unexpected(location.error());
    }
    if (!location->has_value()) {
        return std::unexpected(NativeFileError::invalid_file_format());
    }
    // Declared here so the mapping outlives both decoding attempts, which read from it through
    // spans.
    MappedRange compressed;
    if (auto mapped = compressed.map(*file, (*location)->offset, (*location)->length); !mapped) {
        return std::unexpected(mapped.error());
    }
    if (auto streamed = read_streamed_content(compressed.bytes())) {
        return build_file(std::move(*streamed), path, (*location)->in_mp4);
    }
    // An empty stream inflates to an empty payload.
    std::optional<kln::InflatedBytes> inflated;
    if (!compressed.bytes().empty()) {
        auto result = kln::inflate_region(compressed.bytes(), max_native_payload_bytes);
        if (!result) {
            // Exceeding max_native_payload_bytes is reported as an invalid format, any other
            // inflate failure as an I/O error.
            if (result.error() == kln::InflateFailure::TooLarge) {
                return std::unexpected(NativeFileError::invalid_file_format());
            }
            return std::unexpected(NativeFileError::io_error("corrupt deflate stream"));
        }
        inflated = std::move(*result);
    }
    // Only a view: inflated owns the bytes and must stay alive until read_payload returns.
    const std::span<const std::uint8_t> payload =
        inflated ? inflated->bytes() : std::span<const std::uint8_t>{};
    auto content = kln::read_payload(payload);
    if (!content) {
        return std::unexpected(content.error());
    }
    return build_file(std::move(*content), path, (*location)->in_mp4);
}

}  // namespace kelvanor::telemetry
