#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"

namespace kelvanor::telemetry {

// The header of version-2 and legacy akln files (a legacy header has only the
// first five optional standard channels; the others are left unset).
struct AklnHeader {
    std::optional<std::string> name;
    MandatoryChannelNames mandatory_channel_names = MandatoryChannelNames::for_system("akln");
    std::optional<AklnPoint> finish_point;
    AklnMetadata metadata;
    bool is_exact = false;
    std::vector<AklnChannel> channels;

    friend bool operator==(const AklnHeader&, const AklnHeader&) = default;
};

// One value of a data line: none, an integer, a float or a point.
using AklnLineValue = std::variant<std::monostate, std::int64_t, double, AklnPoint>;

// One sample of a version-2 or legacy file.
struct AklnDataLine {
    double time = 0.0;
    std::optional<double> video;
    std::vector<AklnLineValue> values;
};

// A failure of the recording reader, as an input/output error: its kind and
// its message, which is also its text.
struct RecordingError {
    enum class Kind { Io, UnexpectedEnd, InvalidData };
    Kind kind = Kind::InvalidData;
    std::string message;
};

// An input/output error of kind invalid data carrying the message.
RecordingError invalid_recording_data(std::string message);

// Absolute positions of every "AKF3" marker in a buffer whose first byte lies
// at `base`, in ascending order (overlapping occurrences included).
std::vector<std::uint64_t> find_akln_frame_markers(std::span<const std::uint8_t> buffer,
                                                   std::uint64_t base);

struct RecordingEnd {};

// Bytes of a v3 recording passed over because no intact frame began there:
// from the start of a damaged frame to the next frame read, or to the end.
struct SkippedBytes {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SkippedBytes&, const SkippedBytes&) = default;
};

// What the recording reader hands out next.
using RecordingItem = std::variant<AklnSampleRow, TelemetryEvent, AklnDataLine, RecordingEnd>;

// Reads an akln file of any layout (v3 frames, version 2, legacy) item by item.
// A damaged frame of a v3 recording does not end it: reading resumes at the
// next frame marker that starts an intact, later frame.
class RecordingReader {
  public:
    static std::expected<RecordingReader, RecordingError> open(const std::string& path);

    RecordingReader(RecordingReader&&) noexcept;
    ~RecordingReader();

    // The recording header: the v3 Header's fields, or the older header.
    const AklnHeader& header() const { return header_; }
    std::optional<std::int64_t> start_time_microseconds() const { return start_time_; }
    bool is_v3() const { return is_v3_; }

    std::expected<RecordingItem, RecordingError> next();

    // The byte ranges passed over so far, in file order.
    const std::vector<SkippedBytes>& skipped() const { return skipped_; }

  private:
    class Source;
    RecordingReader();

    std::expected<AklnFrame, RecordingError> read_frame();
    std::expected<std::optional<AklnFrame>, RecordingError> resume_after(std::uint64_t damaged);
    std::expected<AklnDataLine, RecordingError> read_line();
    std::expected<void, RecordingError> read_older_header();

    std::unique_ptr<Source> source_;
    AklnHeader header_;
    std::optional<std::int64_t> start_time_;
    bool is_v3_ = false;
    std::deque<RecordingItem> queue_;
    std::uint64_t last_sequence_ = 0;
    bool have_header_ = false;
    std::vector<SkippedBytes> skipped_;
};

}  // namespace kelvanor::telemetry
