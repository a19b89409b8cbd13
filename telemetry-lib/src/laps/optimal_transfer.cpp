/*
 * Carries an optimal lap between two sides that both hold the source laps, sending each piece as
 * an index into that lap list instead of the lap itself. OptimalEncoder turns the lap into a
 * header, sample messages and an end message, one message per chunk. OptimalDecoder takes the
 * chunks in that order, checks the header against its own laps and their track, gathers the
 * samples and builds the lap when the end arrives. Both sides need the source laps in the same
 * order, and both apply the same chunk and transfer byte limits.
 */
#include "telemetry-lib/laps/optimal_transfer.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry {

namespace cb = compact_binary;

namespace {

// Puts the element count before the values, which is what read_floats relies on to know where the
// list stops. An empty list is just a count of 0.
void write_floats(cb::Writer& out, const std::vector<double>& values) {
    out.length(values.size());
    for (double v : values) {
        out.f64(v);
    }
}

cb::Decoded<std::vector<double>> read_floats(cb::Reader& in) {
    auto count = in.length();
    if (!count) {
        return std::unexpected(count.error());
    }
    std::vector<double> values;
    // The count comes from the input, so the reservation goes through reserve_hint with the
    // element size rather than taking the count as it stands.
    values.reserve(in.reserve_hint(*count, sizeof(double)));
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto v = in.f64();
        if (!v) {
            return std::unexpected(v.error());
        }
        values.push_back(*v);
    }
    return values;
}

// Reads the fields in exactly the order encode_optimal_message writes them; a change to one needs
// the same change in the other. Only the encoding is checked here, while the meaning of the values
// is left to OptimalDecoder::validate.
cb::Decoded<OptimalHeader> read_header(cb::Reader& in) {
    OptimalHeader header;
    auto count = in.length();
    if (!count) {
        return std::unexpected(count.error());
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto source = in.u64();
        if (!source) {
            return std::unexpected(source.error());
        }
        header.sources.push_back(*source);
    }
    auto samples = in.u64();
    if (!samples) {
        return std::unexpected(samples.error());
    }
    header.sample_count = *samples;
    // The four lists look alike on the wire, so their order is the only thing that tells them
    // apart. Swapping two of them here would still decode without an error.
    for (std::vector<double>* list :
         {&header.positions, &header.times, &header.distances, &header.boundaries}) {
        auto values = read_floats(in);
        if (!values) {
            return std::unexpected(values.error());
        }
        *list = std::move(*values);
    }
    auto labels = in.length();
    if (!labels) {
        return std::unexpected(labels.error());
    }
    for (std::uint64_t i = 0; i < *labels; ++i) {
        auto text = in.text();
        if (!text) {
            return std::unexpected(text.error());
        }
        header.labels.push_back(std::move(*text));
    }
    return header;
}

cb::Decoded<OptimalMessage> read_message(cb::Reader& in) {
    // The tag is the index of the alternative in OptimalMessage, since the encoder writes
    // message.index(). Reordering the alternatives would change the format.
    auto variant = in.variant(3);
    if (!variant) {
        return std::unexpected(variant.error());
    }
    switch (*variant) {
        case 0: {
            auto present = in.optional_tag();
            if (!present) {
                return std::unexpected(present.error());
            }
            // A header message without a header is valid: it says that there is no optimal lap,
            // which the decoder later reports as OptimalCompleteWithoutLap.
            if (!*present) {
                return OptimalMessage{OptimalHeaderMessage{}};
            }
            auto header = read_header(in);
            if (!header) {
                return std::unexpected(header.error());
            }
            return OptimalMessage{OptimalHeaderMessage{std::move(*header)}};
        }
        case 1: {
            auto samples = read_floats(in);
            if (!samples) {
                return std::unexpected(samples.error());
            }
            return OptimalMessage{OptimalSamplesMessage{std::move(*samples)}};
        }
        default:
            return OptimalMessage{OptimalEndMessage{}};
    }
}

// At most 512 labels of at most 32768 bytes, without control characters
// (below U+0020, and U+007F to U+009F).
bool valid_labels(const std::vector<std::string>& labels) {
    if (labels.size() > kOptimalLabelLimit) {
        return false;
    }
    for (const std::string& label : labels) {
        if (label.size() > kOptimalLabelBytes || utf8::has_control_characters(label)) {
            return false;
        }
    }
    return true;
}

// Requires the exact length as well as finite values, so that validate can index the list by
// sector afterwards.
bool finite_list(const std::vector<double>& values, std::size_t size) {
    return values.size() == size &&
           std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Equal neighbours pass. The result means nothing for a list with NaN, so validate calls
// finite_list on the same list first.
bool non_decreasing(const std::vector<double>& values) {
    return std::is_sorted(values.begin(), values.end());
}

}  // namespace

// Applies no size limits of its own; OptimalEncoder::next_chunk measures the returned bytes.
std::vector<std::uint8_t> encode_optimal_message(const OptimalMessage& message) {
    std::vector<std::uint8_t> bytes;
    cb::Writer out(bytes);
    out.variant(static_cast<std::uint32_t>(message.index()));
    if (const auto* header = std::get_if<OptimalHeaderMessage>(&message)) {
        out.optional_tag(header->header.has_value());
        if (header->header) {
            const OptimalHeader& h = *header->header;
            out.length(h.sources.size());
            for (std::uint64_t source : h.sources) {
                out.u64(source);
            }
            out.u64(h.sample_count);
            write_floats(out, h.positions);
            write_floats(out, h.times);
            write_floats(out, h.distances);
            write_floats(out, h.boundaries);
            out.length(h.labels.size());
            for (const std::string& label : h.labels) {
                out.text(label);
            }
        }
    } else if (const auto* samples = std::get_if<OptimalSamplesMessage>(&message)) {
        write_floats(out, samples->samples);
    }
    return bytes;
}

std::expected<std::pair<OptimalMessage, std::size_t>, std::string> decode_optimal_transfer_message(
    std::span<const std::uint8_t> chunk) {
    // The number of consumed bytes is returned with the message, so bytes left over are not an
    // error here. OptimalDecoder::feed is stricter and refuses them.
    auto decoded = cb::decode(chunk, cb::Profile::bounded_64kib(), read_message);
    if (!decoded) {
        return std::unexpected(decoded.error().message());
    }
    return std::pair{std::move(decoded->value), decoded->consumed};
}

// The position of a lap in this list is its number in the header, so the order must match the list
// given to OptimalEncoder::create.
OptimalDecoder::OptimalDecoder(std::vector<LapPtr> source_laps)
    : source_laps_(std::move(source_laps)) {}

std::expected<OptimalFeedResult, std::string> OptimalDecoder::feed(
    std::span<const std::uint8_t> chunk) {
    // busy_ is cleared only in take, after an accepted header or sample message. Any error
    // therefore ends the transfer, and a caller has to start again with a new decoder.
    if (busy_) {
        return std::unexpected("Optimal decoder is no longer usable.");
    }
    busy_ = true;  // stays set after an error or the end
    // Unsigned addition wraps, so a sum smaller than the old total means overflow and is pinned to
    // the maximum. With fed_bytes_ at UINT64_MAX - 1, a chunk of 5 bytes would otherwise bring the
    // total down to 3.
    fed_bytes_ = fed_bytes_ + chunk.size() < fed_bytes_ ? UINT64_MAX : fed_bytes_ + chunk.size();
    if (chunk.size() > kOptimalChunkLimit || fed_bytes_ > kOptimalTransferLimit) {
        return std::unexpected("Optimal transfer exceeds its byte limit.");
    }
    auto decoded = decode_optimal_transfer_message(chunk);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    // A chunk holds exactly one message. Two messages joined in one chunk are refused, even if
    // both are well formed.
    if (decoded->second != chunk.size()) {
        return std::unexpected("Trailing optimal transfer bytes.");
    }
    return take(decoded->first);
}

// Steps through the transfer: one header first, then samples if that header described a lap, then
// the end. slot_ remembers which kind of header came, and a message out of turn returns an error
// with busy_ still set.
std::expected<OptimalFeedResult, std::string> OptimalDecoder::take(const OptimalMessage& message) {
    if (const auto* header = std::get_if<OptimalHeaderMessage>(&message)) {
        if (slot_ != HeaderSlot::NotYet) {
            return std::unexpected("Duplicate optimal header.");
        }
        if (!header->header) {
            slot_ = HeaderSlot::WithoutLap;
        } else {
            // The header is stored only once validate accepts it. The sample and end branches
            // count on this when they call positions.back() and index source_laps_ without further
            // checks.
            if (auto refusal = validate(*header->header)) {
                return std::unexpected(*refusal);
            }
            header_ = *header->header;
            slot_ = HeaderSlot::Present;
        }
        busy_ = false;
        return OptimalNeedsMore{};
    }
    if (const auto* samples = std::get_if<OptimalSamplesMessage>(&message)) {
        if (slot_ != HeaderSlot::Present) {
            return std::unexpected("Optimal samples require a header.");
        }
        const std::size_t m = samples->samples.size();
        // Empty messages are refused, and the running total may reach the announced count but not
        // pass it. With sample_count 1000 and 900 samples held, a message of 100 is accepted and
        // one of 101 is not.
        if (m == 0 || m > kOptimalSamplesPerMessage || samples_.size() + m > header_.sample_count) {
            return std::unexpected("Invalid optimal sample chunk size.");
        }
        // Sample values are positions within the lap, so the last cumulative position is their
        // upper bound, with a small tolerance for rounding.
        const double limit = header_.positions.back() + 1e-9;
        for (double value : samples->samples) {
            // The comparison is with the last stored sample, which may come from an earlier
            // message, so the order holds across message borders. Equal values are allowed.
            const bool ordered = samples_.empty() || value >= samples_.back();
            if (!std::isfinite(value) || value < 0.0 || value > limit || !ordered) {
                return std::unexpected("Invalid optimal sample index.");
            }
            samples_.push_back(value);
        }
        busy_ = false;
        return OptimalNeedsMore{};
    }
    // End.
    const HeaderSlot slot = slot_;
    slot_ = HeaderSlot::NotYet;
    if (slot == HeaderSlot::NotYet) {
        return std::unexpected("Missing optimal header.");
    }
    if (slot == HeaderSlot::WithoutLap) {
        return OptimalCompleteWithoutLap{};
    }
    // Too many samples were already refused on arrival; this catches a transfer that ends early,
    // which would otherwise give a lap with its tail missing.
    if (samples_.size() != header_.sample_count) {
        return std::unexpected("Incomplete optimal indices.");
    }
    OptimalLap lap;
    // Piece k is the lap that supplies sector k. The same lap may appear several times.
    for (std::uint64_t source : header_.sources) {
        lap.pieces.push_back(source_laps_[source]);
    }
    lap.positions = std::move(header_.positions);
    lap.times = std::move(header_.times);
    lap.distances = std::move(header_.distances);
    lap.boundaries = std::move(header_.boundaries);
    lap.labels = std::move(header_.labels);
    lap.set_samples(std::move(samples_));
    samples_ = {};
    return lap;
}

// Returns the reason for refusal, or nothing if the header is acceptable. The shape is checked
// first because the later steps use the source numbers and list entries as indexes without testing
// them again.
std::optional<std::string> OptimalDecoder::validate(const OptimalHeader& h) const {
    const std::size_t n = h.sources.size();
    // The order of the conditions matters: n must be at least 1 and the lists n + 1 long before
    // element 0 is read. With 3 sectors each list has 4 entries, where entry 0 is the start and
    // entry k + 1 is the end of sector k.
    const bool shape = n >= 1 && n <= 64 && h.sample_count <= kOptimalSampleLimit &&
                       std::all_of(h.sources.begin(), h.sources.end(),
                                   [&](std::uint64_t s) { return s < source_laps_.size(); }) &&
                       finite_list(h.positions, n + 1) && finite_list(h.times, n + 1) &&
                       finite_list(h.distances, n + 1) && finite_list(h.boundaries, n + 1) &&
                       h.positions[0] == 0.0 && h.times[0] == 0.0 && h.distances[0] == 0.0 &&
                       non_decreasing(h.positions) && non_decreasing(h.times) &&
                       valid_labels(h.labels);
    if (!shape) {
        return "Invalid optimal header.";
    }
    const TrackHandle track = source_laps_[h.sources[0]]->track();
    if (!track) {
        return "Optimal lap requires a track.";
    }
    // The boundaries must equal those of the local track exactly, with one source per sector,
    // because sector k is looked up below by its number on this track.
    const auto boundaries = track->sector_distances();
    if (track->sectors().size() != n || !boundaries || *boundaries != h.boundaries) {
        return "Optimal track boundaries changed.";
    }
    for (std::size_t k = 0; k < n; ++k) {
        const Lap& lap = *source_laps_[h.sources[k]];
        // The very same track, not an equal one loaded separately.
        if (lap.track() != track) {
            return "Optimal sources have different tracks.";
        }
        const auto span = lap.sector(k);
        if (!span) {
            return "Missing optimal source sector.";
        }
        const auto duration = sector_duration(*span);
        if (span->status != SectorStatus::Complete || !duration || !std::isfinite(*duration) ||
            *duration < 0.0) {
            return "Incomplete optimal source sector.";
        }
        const auto distance = sector_distance(*span);
        // The comparison is exact, so the sender must have added the same sector values in the
        // same order. If times[1] is 30.5 and the next sector lasts 28.25, times[2] must be 58.75;
        // a total that differs by rounding alone is refused.
        if (!distance || h.times[k + 1] != h.times[k] + *duration ||
            h.distances[k + 1] != h.distances[k] + *distance ||
            h.positions[k + 1] != h.positions[k] + (span->end - span->start)) {
            return "Optimal coordinates do not match their source sectors.";
        }
    }
    return std::nullopt;
}

// Without an optimal lap the encoder is still valid and sends an empty header followed by the end
// message.
std::expected<OptimalEncoder, std::string> OptimalEncoder::create(
    std::optional<OptimalLap> optimal, const std::vector<LapPtr>& source_laps) {
    OptimalEncoder encoder;
    if (optimal) {
        if ((optimal->samples && optimal->samples->size() > kOptimalSampleLimit) ||
            optimal->pieces.size() > 64) {
            return std::unexpected("Prepared optimal lap exceeds its native storage limit.");
        }
        // Replaces each piece by its place in source_laps. With laps A, B, C and pieces C, A, C
        // the sources become 2, 0, 2. If a lap is listed twice, the first place is used.
        for (const LapPtr& piece : optimal->pieces) {
            const auto found = std::find(source_laps.begin(), source_laps.end(), piece);
            if (found == source_laps.end()) {
                return std::unexpected("Optimal source is absent from this transfer.");
            }
            encoder.sources_.push_back(static_cast<std::uint64_t>(found - source_laps.begin()));
        }
    }
    encoder.optimal_ = std::move(optimal);
    return encoder;
}

// Builds one message per call, to be called until it returns an empty optional. state_ is 0 before
// the header, 1 while samples or the end message remain, and 2 once the end has been produced.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> OptimalEncoder::next_chunk() {
    OptimalMessage message;
    if (state_ == 0) {
        OptimalHeaderMessage header;
        if (optimal_) {
            header.header = OptimalHeader{sources_,
                                          optimal_->samples ? optimal_->samples->size() : 0,
                                          optimal_->positions,
                                          optimal_->times,
                                          optimal_->distances,
                                          optimal_->boundaries,
                                          optimal_->labels};
        }
        message = std::move(header);
        state_ = 1;
    } else if (state_ == 1) {
        const std::size_t total = optimal_ && optimal_->samples ? optimal_->samples->size() : 0;
        if (sent_ < total) {
            // The last sample message takes whatever remains. With a total of two and a half times
            // kOptimalSamplesPerMessage, three sample messages go out, and with no samples the end
            // message directly follows the header.
            const std::size_t count = std::min(kOptimalSamplesPerMessage, total - sent_);
            const auto begin = optimal_->samples->begin() + static_cast<long>(sent_);
            message =
                OptimalSamplesMessage{std::vector<double>(begin, begin + static_cast<long>(count))};
            sent_ += count;
        } else {
            message = OptimalEndMessage{};
            state_ = 2;
        }
    } else {
        return std::optional<std::vector<std::uint8_t>>{};
    }
    std::vector<std::uint8_t> chunk = encode_optimal_message(message);
    total_bytes_ += chunk.size();
    // These are the limits that OptimalDecoder::feed applies, so an oversized transfer already
    // fails on the sending side.
    if (chunk.size() > kOptimalChunkLimit || total_bytes_ > kOptimalTransferLimit) {
        return std::unexpected("Optimal transfer exceeds its byte limit.");
    }
    return chunk;
}

}  // namespace kelvanor::telemetry
