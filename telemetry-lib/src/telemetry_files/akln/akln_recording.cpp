/*
 * Reads a recording file and hands out one item per call to next. open looks at the first four
 * bytes: the frame marker leads to framed reading, anything else to an older header followed by
 * tagged lines. Both paths pull bytes through one Source, which owns the descriptor and knows
 * absolute file positions. In a framed file a damaged stretch is searched for a later frame that
 * decodes and is noted in skipped_, while last_sequence_ carries the order check between frames.
 * Rows and events of a frame wait in queue_ until handed out.
 */
#include "telemetry-lib/telemetry_files/akln/akln_recording.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "akln_decode_text.hpp"
#include "akln_payloads.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::telemetry {
namespace {

// Serves as the least amount asked of the system in one read and as the first amount tried when
// decoding an older header.
constexpr std::size_t buffer_size = 8192;
// An older header larger than this is not a header.
constexpr std::size_t max_header_bytes = std::size_t{64} << 20;

const char* end_of_file_text = "failed to fill whole buffer";

// The Io kind sets system failures apart from bad content: next and resume_after pass Io errors
// straight on, while other frame errors start a search for the next intact frame.
RecordingError os_error(int error) {
    return {RecordingError::Kind::Io, std::error_code(error, std::generic_category()).message()};
}

// This kind is acted on, not just reported: read_line takes it as the end of a line's values, and
// next takes it as the end of an older recording.
RecordingError unexpected_end() {
    return {RecordingError::Kind::UnexpectedEnd, end_of_file_text};
}

}  // namespace

// The file, read front to back through a small buffer.
class RecordingReader::Source {
  public:
    // The source takes ownership of the descriptor and closes it in its destructor, so whoever
    // opened it must not close it again.
    explicit Source(int descriptor) : descriptor_(descriptor) { buffer_.reserve(buffer_size); }
    ~Source() { ::close(descriptor_); }

    // Makes at least `size` bytes available unless the file ends first.
    std::expected<std::size_t, RecordingError> fill(std::size_t size) {
        // Bytes already buffered are enough, so nothing moves. Otherwise the buffer may be shifted
        // or reallocated, and a span from an earlier view() must not be used after the call.
        if (available() >= size) {
            return available();
        }
        // Consumed bytes are dropped before reading more, and offset_ advances by the same amount
        // so that position() stays the same. With 8192 bytes buffered and 8000 consumed, fill(500)
        // keeps 192 bytes, adds 8000 to offset_ and sets position_ to 0.
        if (position_ > 0) {
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
            offset_ += position_;
            position_ = 0;
        }
        while (buffer_.size() < size && !ended_) {
            std::size_t old = buffer_.size();
            // Reads at least a full buffer even when little is missing, to save system calls. In
            // the case of 192 kept bytes and 500 wanted, 308 are missing but 8192 are requested,
            // so more than `size` bytes may become available.
            std::size_t want = std::max(size - old, buffer_size);
            buffer_.resize(old + want);
            ssize_t got = ::read(descriptor_, buffer_.data() + old, want);
            if (got < 0) {
                // The buffer was enlarged for the read, so it is cut back first; otherwise the
                // unfilled bytes would count as file content. An interrupted read is then simply
                // tried again.
                buffer_.resize(old);
                if (errno == EINTR) {
                    continue;
                }
                return std::unexpected(os_error(errno));
            }
            buffer_.resize(old + static_cast<std::size_t>(got));
            // A read of zero bytes marks the end of the file. A short read does not, so the loop
            // goes on until enough is buffered or the end is seen.
            if (got == 0) {
                ended_ = true;
            }
        }
        return available();
    }

    std::expected<void, RecordingError> read_exact(std::span<std::uint8_t> into) {
        auto got = fill(into.size());
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got < into.size()) {
            position_ += *got;  // consumed: the file ends here
            return std::unexpected(unexpected_end());
        }
        std::memcpy(into.data(), buffer_.data() + position_, into.size());
        position_ += into.size();
        return {};
    }

    std::span<const std::uint8_t> view() const {
        return std::span<const std::uint8_t>(buffer_).subspan(position_);
    }
    // There is no bounds check: `size` must not exceed what the last fill made available, or the
    // subtraction in available() would wrap around.
    void consume(std::size_t size) { position_ += size; }
    bool ended() const { return ended_; }

    // The file position of the next byte to be read.
    std::uint64_t position() const { return offset_ + position_; }

    // Moves to a file position: within the buffer when it holds it, else by
    // seeking the file and starting a fresh buffer there.
    std::expected<void, RecordingError> seek(std::uint64_t to) {
        // The upper bound is inclusive because the position just past the buffer is where the next
        // read continues. With offset_ 8000 and 8192 bytes buffered, 8000 to 16192 are reached
        // without a system call. ended_ keeps its value, since the descriptor itself has not
        // moved.
        if (to >= offset_ && to <= offset_ + buffer_.size()) {
            position_ = static_cast<std::size_t>(to - offset_);
            return {};
        }
        if (::lseek(descriptor_, static_cast<off_t>(to), SEEK_SET) < 0) {
            return std::unexpected(os_error(errno));
        }
        // The old bytes belong to another place in the file, so the buffer, its offset and the end
        // flag are all reset together. A leftover ended_ would stop fill from reading at the new
        // position.
        buffer_.clear();
        offset_ = to;
        position_ = 0;
        ended_ = false;
        return {};
    }

  private:
    std::size_t available() const { return buffer_.size() - position_; }

    int descriptor_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t offset_ = 0;  // file position of buffer_[0]
    std::size_t position_ = 0;
    bool ended_ = false;
};

RecordingError invalid_recording_data(std::string message) {
    return {RecordingError::Kind::InvalidData, std::move(message)};
}

std::vector<std::uint64_t> find_akln_frame_markers(std::span<const std::uint8_t> buffer,
                                                   std::uint64_t base) {
    std::vector<std::uint64_t> positions;
    if (buffer.size() < 4) {
        return positions;
    }
    // Each byte offset is tried, as a damaged file gives no alignment to rely on. Results are file
    // positions, not indexes: a match at index 3 with base 100 is reported as 103. A match is just
    // a candidate, because payload bytes may happen to hold the same four values.
    for (std::size_t i = 0; i + 4 <= buffer.size(); ++i) {
        if (std::memcmp(buffer.data() + i, akln_frame_magic.data(), 4) == 0) {
            positions.push_back(base + i);
        }
    }
    return positions;
}

// These are defined here, after Source, because destroying the reader's source_ needs the complete
// type.
RecordingReader::RecordingReader() = default;
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader::~RecordingReader() = default;

std::expected<RecordingReader, RecordingError> RecordingReader::open(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(os_error(errno));
    }
    RecordingReader reader;
    // From here on the descriptor belongs to the reader, so the error returns below close it when
    // the reader is destroyed.
    reader.source_ = std::make_unique<Source>(descriptor);
    auto got = reader.source_->fill(4);
    if (!got) {
        return std::unexpected(got.error());
    }
    if (*got < 4) {
        return std::unexpected(unexpected_end());
    }
    // The four bytes are looked at without being consumed, so read_frame or read_older_header
    // starts again from the first byte of the file.
    std::span<const std::uint8_t> first = reader.source_->view();
    if (std::memcmp(first.data(), akln_frame_magic.data(), 4) != 0) {
        if (auto older = reader.read_older_header(); !older) {
            return std::unexpected(older.error());
        }
        return reader;
    }
    reader.is_v3_ = true;
    auto frame = reader.read_frame();
    if (!frame) {
        return std::unexpected(frame.error());
    }
    const auto* stream_header = std::get_if<AklnStreamHeader>(&frame->message);
    if (stream_header == nullptr) {
        return std::unexpected(invalid_recording_data("recording must begin with Header"));
    }
    const ProtocolIdentity supported = supported_protocol();
    // The major version must be equal, while the minor may be lower than or equal to the supported
    // one. A recording with a higher minor is refused even if its header decoded.
    if (frame->sequence != 0 || stream_header->protocol.major != supported.major ||
        stream_header->protocol.minor > supported.minor) {
        return std::unexpected(invalid_recording_data("unsupported AKLN recording protocol"));
    }
    reader.header_.name = stream_header->name;
    reader.header_.mandatory_channel_names = stream_header->mandatory_channel_names;
    reader.header_.finish_point = stream_header->finish_point;
    reader.header_.metadata = stream_header->metadata;
    reader.header_.is_exact = stream_header->is_exact;
    reader.header_.channels = stream_header->channels;
    reader.start_time_ = stream_header->start_time_microseconds;
    // The header is frame 0, so next expects frame 1. have_header_ is set after the channels are
    // stored, because from then on read_frame passes them to decode_frame.
    reader.last_sequence_ = 0;
    reader.have_header_ = true;
    return reader;
}

std::expected<void, RecordingError> RecordingReader::read_older_header() {
    std::span<const std::uint8_t> first = source_->view();
    // The first byte decides between the two older forms: 'A' must continue as the full magic and
    // a version byte, and anything else is taken as a header that starts directly with its
    // optional name.
    bool version_two = first[0] == 'A';
    std::size_t skip = 0;
    if (version_two) {
        if (first[1] != 'K' || first[2] != 'L' || first[3] != 'N') {
            return std::unexpected(invalid_recording_data("invalid akln magic"));
        }
        // Four bytes were promised so far and the version is the fifth, so another fill is needed.
        // It may move the buffer, which is why view() is called afresh below and `first` is not
        // used again.
        auto got = source_->fill(5);
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got < 5) {
            return std::unexpected(unexpected_end());
        }
        if (source_->view()[4] != 2) {
            return std::unexpected(invalid_recording_data("unsupported akln header version " +
                                                          std::to_string(source_->view()[4])));
        }
        skip = 5;
    }
    // The header's length is known only once it is decoded: decode from what
    // is buffered and read more while the decoder runs out of bytes.
    std::size_t want = buffer_size;
    // Each round decodes from the start of the header with a new reader, because a decoder that
    // ran out cannot be continued. Nothing is consumed until a round succeeds.
    while (true) {
        auto got = source_->fill(want);
        if (!got) {
            return std::unexpected(got.error());
        }
        compact_binary::Reader in(source_->view().subspan(skip),
                                  compact_binary::Profile::unbounded());
        auto decoded = [&]() -> std::expected<AklnHeader, std::string> {
            AklnHeader header;
            auto name = akln_codec::read_optional_string(in);
            if (!name)
                return std::unexpected(name.error());
            header.name = std::move(*name);
            // Version two has ten optional slots and the form without magic has five; the names
            // come back in the current shape either way.
            auto names = akln_codec::read_mandatory_names(in, version_two ? 10 : 5);
            if (!names)
                return std::unexpected(names.error());
            header.mandatory_channel_names = std::move(*names);
            auto finish = akln_codec::read_optional_point(in);
            if (!finish)
                return std::unexpected(finish.error());
            header.finish_point = *finish;
            auto metadata = akln_codec::read_metadata(in);
            if (!metadata)
                return std::unexpected(metadata.error());
            header.metadata = std::move(*metadata);
            auto exact = akln_codec::with_stream_text(in.boolean());
            if (!exact)
                return std::unexpected(exact.error());
            header.is_exact = *exact;
            auto channels = akln_codec::read_channels(in);
            if (!channels)
                return std::unexpected(channels.error());
            header.channels = std::move(*channels);
            return header;
        }();
        if (decoded) {
            header_ = std::move(*decoded);
            // Moves past the magic and version, if there were some, and exactly the bytes the
            // decoder used. Bytes buffered beyond that are the first data line and stay for
            // read_line.
            source_->consume(skip + in.consumed());
            return {};
        }
        // The retry hangs on this exact error text. If the decoder's wording changed, a header
        // longer than the first buffered part would be refused instead of read further.
        bool ran_out = decoded.error() == "unexpected end of input";
        // Gives up when the fault is not a lack of bytes, when the file has no more to give, or
        // when the limit was tried. Doubling from 8192 reaches the limit of 67108864 after 13
        // steps, so the loop is bounded.
        if (!ran_out || source_->ended() || want >= max_header_bytes) {
            return std::unexpected(invalid_recording_data(decoded.error()));
        }
        want *= 2;
    }
}

// On failure the position is left wherever reading stopped, so a caller that wants to search on
// must remember where the frame began.
std::expected<AklnFrame, RecordingError> RecordingReader::read_frame() {
    std::vector<std::uint8_t> frame(akln_frame_head_size);
    if (auto head = source_->read_exact(frame); !head) {
        return std::unexpected(head.error());
    }
    if (std::memcmp(frame.data(), akln_frame_magic.data(), 4) != 0) {
        return std::unexpected(invalid_recording_data("invalid recording frame magic"));
    }
    const std::uint32_t length = little_endian::load_u32(frame.data() + 4);
    // The length is checked before the buffer grows, so a damaged length field cannot cause a huge
    // allocation or a long read.
    if (length > akln_max_payload) {
        return std::unexpected(invalid_recording_data("recording frame too large"));
    }
    // The frame is its head, the payload and four more bytes. Growing the vector keeps the head
    // already read, and decode_frame receives the whole frame in one piece.
    frame.resize(akln_frame_head_size + length + 4);
    if (auto rest = source_->read_exact(std::span(frame).subspan(akln_frame_head_size)); !rest) {
        return std::unexpected(rest.error());
    }
    // The first frame is decoded without channels, since they arrive in that very frame; later
    // frames get the list from the stored header.
    auto decoded = decode_frame(frame, have_header_ ? &header_.channels : nullptr);
    if (!decoded) {
        return std::unexpected(invalid_recording_data(decoded.error().text()));
    }
    return std::move(*decoded);
}

std::expected<std::optional<AklnFrame>, RecordingError> RecordingReader::resume_after(
    std::uint64_t damaged) {
    // Windows overlap by three bytes, so a marker across their boundary is
    // found in the later one.
    constexpr std::size_t window_size = 65536;
    // A marker at window offset 65532 is the last that fits whole, and one at 65533 would be cut.
    // Stepping by 65533 puts the cut one at offset 0 of the next window and does not report the
    // earlier one twice.
    constexpr std::size_t window_step = window_size - 3;
    // The search starts one byte further on, so the marker of the damaged frame itself is not
    // found again.
    std::uint64_t window_start = damaged + 1;
    while (true) {
        if (auto moved = source_->seek(window_start); !moved) {
            return std::unexpected(moved.error());
        }
        auto got = source_->fill(window_size);
        if (!got) {
            return std::unexpected(got.error());
        }
        // fill may offer more than was asked for. Limiting the view keeps the windows equal in
        // size, and a shorter one can then mean just one thing: the file ended.
        const std::size_t window_length = std::min(*got, window_size);
        const std::vector<std::uint64_t> markers =
            find_akln_frame_markers(source_->view().first(window_length), window_start);
        for (std::uint64_t marker : markers) {
            // Trying a frame moves the source, so each candidate is sought by its file position.
            // The markers were copied into a vector and do not depend on the buffer.
            if (auto moved = source_->seek(marker); !moved) {
                return std::unexpected(moved.error());
            }
            auto frame = read_frame();
            if (!frame && frame.error().kind == RecordingError::Kind::Io) {
                return std::unexpected(frame.error());
            }
            // An intact frame that is not newer than the last accepted one is passed over, so
            // nothing already delivered comes out again. The range noted runs from the damaged
            // frame up to, but not including, the marker.
            if (frame && frame->sequence > last_sequence_) {
                skipped_.push_back({damaged, marker});
                return std::optional<AklnFrame>(std::move(*frame));
            }
        }
        if (window_length < window_size) {
            // Nothing usable follows, so the rest of the file counts as skipped. For damage at 900
            // in a file of 1000 bytes the window starts at 901 and holds 99 bytes, giving the
            // range 900 to 1000.
            skipped_.push_back({damaged, window_start + window_length});
            return std::optional<AklnFrame>();
        }
        window_start += window_step;
    }
}

std::expected<RecordingItem, RecordingError> RecordingReader::next() {
    while (true) {
        // One frame can hold many rows or events, so the queue is emptied before another frame is
        // read. Frames that queue nothing send the loop round again instead of returning.
        if (!queue_.empty()) {
            RecordingItem item = std::move(queue_.front());
            queue_.pop_front();
            return item;
        }
        auto more = source_->fill(1);
        if (!more) {
            return std::unexpected(more.error());
        }
        if (*more == 0) {
            return RecordingItem(RecordingEnd{});
        }
        if (!is_v3_) {
            auto line = read_line();
            if (!line) {
                // The file ended inside the time or leading value, so there is no line to deliver
                // and the fragment is dropped without an error.
                if (line.error().kind == RecordingError::Kind::UnexpectedEnd) {
                    return RecordingItem(RecordingEnd{});
                }
                return std::unexpected(line.error());
            }
            return RecordingItem(std::move(*line));
        }
        // Taken before the read because a failed read_frame leaves the position somewhere inside
        // the frame, and the search has to start from its beginning.
        const std::uint64_t frame_start = source_->position();
        auto frame = read_frame();
        if (!frame && frame.error().kind == RecordingError::Kind::Io) {
            return std::unexpected(frame.error());
        }
        if (!frame) {
            // A damaged frame, or one cut by the end of the file: resume at
            // the next intact frame, or end the recording when none follows.
            auto resumed = resume_after(frame_start);
            if (!resumed) {
                return std::unexpected(resumed.error());
            }
            if (!*resumed) {
                return RecordingItem(RecordingEnd{});
            }
            frame = std::move(**resumed);
        } else if (frame->sequence != last_sequence_ + 1) {
            return std::unexpected(invalid_recording_data("recording frame sequence gap"));
        }
        last_sequence_ = frame->sequence;
        if (auto* samples = std::get_if<AklnSamples>(&frame->message)) {
            for (AklnSampleRow& row : samples->rows) {
                queue_.emplace_back(std::move(row));
            }
        } else if (auto* events = std::get_if<AklnEvents>(&frame->message)) {
            // The whole batch is checked before the first event is queued, so one refused event
            // means that none of its frame is delivered.
            for (const TelemetryEvent& event : events->events) {
                if (auto refusal = event.validate()) {
                    queue_.clear();
                    return std::unexpected(invalid_recording_data(*refusal));
                }
            }
            for (TelemetryEvent& event : events->events) {
                queue_.emplace_back(std::move(event));
            }
        } else if (std::holds_alternative<AklnStreamHeader>(frame->message)) {
            return std::unexpected(invalid_recording_data("duplicate recording Header"));
        } else if (std::holds_alternative<AklnGap>(frame->message)) {
            return std::unexpected(
                invalid_recording_data("device recording contains a sample gap"));
        }
        // Watermarks, state snapshots, timing deltas and ends change nothing here.
    }
}

namespace {

// Reads one tagged value; `leading` tells whether tag 4 may stand for "no video".
std::expected<std::pair<std::uint8_t, AklnLineValue>, RecordingError> read_tagged(
    auto& read_exact) {
    std::uint8_t tag = 0;
    if (auto got = read_exact(std::span<std::uint8_t>(&tag, 1)); !got) {
        return std::unexpected(got.error());
    }
    std::uint8_t data[16];
    auto read_float = [&](int at) { return little_endian::load_f64(data + at); };
    switch (tag) {
        case 0:
        case 4:
            return std::pair{tag, AklnLineValue(std::monostate{})};
        case 1:
        // Both number tags are followed by eight little-endian bytes, read either as a double or
        // as a signed integer, so a failed read is handled once for the two.
        case 2: {
            if (auto got = read_exact(std::span<std::uint8_t>(data, 8)); !got) {
                return std::unexpected(got.error());
            }
            if (tag == 2) {
                return std::pair{tag, AklnLineValue(read_float(0))};
            }
            return std::pair{
                tag, AklnLineValue(static_cast<std::int64_t>(little_endian::load_u64(data)))};
        }
        case 3:
            if (auto got = read_exact(std::span<std::uint8_t>(data, 16)); !got) {
                return std::unexpected(got.error());
            }
            // The sixteen bytes are two doubles, the first at offset 0 and the second at offset 8.
            return std::pair{tag, AklnLineValue(AklnPoint{read_float(0), read_float(8)})};
        default:
            return std::unexpected(invalid_recording_data("Invalid value tag"));
    }
}

}  // namespace

// A line is an eight-byte time, a leading tagged value, then tagged values up to tag 4. A double,
// an integer, a missing value and the end tag after a leading double make 8 + 9 + 9 + 9 + 1 + 1 =
// 37 bytes and three entries in values.
std::expected<AklnDataLine, RecordingError> RecordingReader::read_line() {
    auto read_exact = [&](std::span<std::uint8_t> into) { return source_->read_exact(into); };
    AklnDataLine line;
    std::uint8_t time[8];
    if (auto got = read_exact(time); !got) {
        return std::unexpected(got.error());
    }
    line.time = little_endian::load_f64(time);
    auto leading = read_tagged(read_exact);
    if (!leading) {
        return std::unexpected(leading.error());
    }
    // An integer or a double sets the video time, so an integer 3 becomes 3.0. With other leading
    // tags video stays as constructed, and a 4 in this place does not end the line.
    if (const auto* integer = std::get_if<std::int64_t>(&leading->second)) {
        line.video = static_cast<double>(*integer);
    } else if (const auto* number = std::get_if<double>(&leading->second)) {
        line.video = *number;
    }
    // After the leading value, the end of the file ends the line.
    while (true) {
        auto value = read_tagged(read_exact);
        if (!value) {
            // The end of the file stands in for the end tag. A value cut off in the middle is left
            // out, and the values before it are still returned.
            if (value.error().kind == RecordingError::Kind::UnexpectedEnd) {
                return line;
            }
            return std::unexpected(value.error());
        }
        if (value->first == 4) {
            return line;
        }
        line.values.push_back(std::move(value->second));
    }
}

}  // namespace kelvanor::telemetry
