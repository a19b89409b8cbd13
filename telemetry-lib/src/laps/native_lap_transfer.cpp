/*
 * Carries laps as a sequence of binary messages and rebuilds them on the receiving side. A lap
 * travels as a header, its forward projection pairs, its reverse pairs and an end mark, and one
 * last message ends the transfer. NativeLapTransfer walks the laps and produces the messages;
 * NativeLapDecoder takes them in the same order, checks them against its own file and track, and
 * hands over the laps at the end. The samples are not sent, so the receiver must already hold the
 * matching file. Both sides apply the same limits on lap count, message size and total bytes.
 */
#include "telemetry-lib/laps/native_lap_transfer.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry {

namespace cb = compact_binary;

namespace {

constexpr const char* kBadCoordinates = "Invalid native lap or sector coordinates.";
constexpr const char* kBadState = "Invalid native lap projection state.";

// Unwraps a decoded value or returns its fault from the enclosing reader.
#define TRY_READ(var, expr)                  \
    auto var = (expr);                       \
    if (!var) {                              \
        return std::unexpected(var.error()); \
    }

void write_pairs(cb::Writer& out, const std::vector<MapEntry>& pairs) {
    out.length(pairs.size());
    for (const MapEntry& pair : pairs) {
        out.f64(pair.key);
        out.f64(pair.value);
    }
}

// The order of these writes is the message format: read_header and read_projection read the same
// fields in the same order, so a change here needs the same change there.
void write_header(cb::Writer& out, const NativeLapHeader& h) {
    out.f64(h.start);
    out.f64(h.end);
    out.optional_u64(h.confirmation);
    out.boolean(h.starts_at_finish);
    out.boolean(h.ends_at_finish);
    out.length(h.sectors.size());
    for (const auto& sector : h.sectors) {
        // The tag is written for a missing sector as well, which keeps later sectors at their own
        // index.
        out.optional_tag(sector.has_value());
        if (sector) {
            out.f64(sector->start);
            out.f64(sector->end);
            out.variant(static_cast<std::uint32_t>(sector->status));
        }
    }
    out.variant(static_cast<std::uint32_t>(h.kind.kind));
    // The number follows only for a regular lap; read_header tests the kind it has just read to
    // know whether to expect it.
    if (h.kind.is_regular()) {
        out.u64(h.kind.number);
    }
    out.optional_tag(h.projection.has_value());
    if (h.projection) {
        const NativeProjectionState& p = *h.projection;
        out.u64(p.first_index);
        out.u64(p.next_index);
        out.f64(p.start_offset);
        out.optional_tag(p.last_point.has_value());
        if (p.last_point) {
            out.f64(p.last_point->x);
            out.f64(p.last_point->y);
        }
        out.f64(p.accumulated);
        out.optional_f64(p.last_distance);
        out.f64(p.cursor.fraction);
        out.f64(p.cursor.distance);
        out.f64(p.cursor.reference);
        out.u64(p.forward_count);
        out.u64(p.reverse_count);
    }
}

cb::Decoded<std::vector<MapEntry>> read_pairs(cb::Reader& in) {
    TRY_READ(count, in.length());
    std::vector<MapEntry> pairs;
    // The count is only what the message claims, so the reserve goes through the reader's hint;
    // the loop still stops at the first failed read.
    pairs.reserve(in.reserve_hint(*count, sizeof(MapEntry)));
    for (std::uint64_t i = 0; i < *count; ++i) {
        TRY_READ(key, in.f64());
        TRY_READ(value, in.f64());
        pairs.push_back({*key, *value});
    }
    return pairs;
}

cb::Decoded<NativeProjectionState> read_projection(cb::Reader& in) {
    NativeProjectionState p;
    TRY_READ(first, in.u64());
    TRY_READ(next, in.u64());
    TRY_READ(offset, in.f64());
    p.first_index = *first;
    p.next_index = *next;
    p.start_offset = *offset;
    TRY_READ(has_point, in.optional_tag());
    if (*has_point) {
        TRY_READ(x, in.f64());
        TRY_READ(y, in.f64());
        p.last_point = Vec2{*x, *y};
    }
    TRY_READ(accumulated, in.f64());
    TRY_READ(last_distance, in.optional_f64());
    TRY_READ(fraction, in.f64());
    TRY_READ(distance, in.f64());
    TRY_READ(reference, in.f64());
    TRY_READ(forward, in.u64());
    TRY_READ(reverse, in.u64());
    p.accumulated = *accumulated;
    p.last_distance = *last_distance;
    p.cursor = TrackPositionState{*fraction, *distance, *reference};
    p.forward_count = *forward;
    p.reverse_count = *reverse;
    return p;
}

cb::Decoded<NativeLapHeader> read_header(cb::Reader& in) {
    NativeLapHeader h;
    TRY_READ(start, in.f64());
    TRY_READ(end, in.f64());
    TRY_READ(confirmation, in.optional_u64());
    TRY_READ(starts, in.boolean());
    TRY_READ(ends, in.boolean());
    h.start = *start;
    h.end = *end;
    h.confirmation = *confirmation;
    h.starts_at_finish = *starts;
    h.ends_at_finish = *ends;
    TRY_READ(count, in.length());
    for (std::uint64_t i = 0; i < *count; ++i) {
        TRY_READ(present, in.optional_tag());
        if (!*present) {
            h.sectors.push_back(std::nullopt);
            continue;
        }
        TRY_READ(s, in.f64());
        TRY_READ(e, in.f64());
        TRY_READ(status, in.variant(5));
        h.sectors.push_back(LapSector{*s, *e, static_cast<SectorStatus>(*status)});
    }
    TRY_READ(kind, in.variant(6));
    // The wire number is the enumerator's own value, so reordering LapKind would change the
    // meaning of messages already encoded. The same holds for SectorStatus above.
    h.kind = LapType::of(static_cast<LapKind>(*kind));
    if (h.kind.kind == LapKind::RegularLap) {
        TRY_READ(number, in.u64());
        h.kind.number = *number;
    }
    TRY_READ(has_projection, in.optional_tag());
    if (*has_projection) {
        TRY_READ(projection, read_projection(in));
        h.projection = *projection;
    }
    return h;
}

// The case numbers are the positions of the alternatives in NativeLapChunk, as
// encode_native_lap_chunk writes them from index(); moving an alternative breaks this switch.
cb::Decoded<NativeLapChunk> read_chunk(cb::Reader& in) {
    TRY_READ(variant, in.variant(5));
    switch (*variant) {
        case 0: {
            TRY_READ(header, read_header(in));
            return NativeLapChunk{std::move(*header)};
        }
        case 1: {
            TRY_READ(pairs, read_pairs(in));
            return NativeLapChunk{NativeForwardChunk{std::move(*pairs)}};
        }
        case 2: {
            TRY_READ(pairs, read_pairs(in));
            return NativeLapChunk{NativeReverseChunk{std::move(*pairs)}};
        }
        case 3:
            return NativeLapChunk{NativeEndLap{}};
        default:
            return NativeLapChunk{NativeEndTransfer{}};
    }
}

#undef TRY_READ

// Cuts off the fraction and pins the result to the index range: NaN and negatives give 0, and 2^64
// or more gives the largest index instead of an undefined cast.
std::uint64_t saturating_index(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 18446744073709551615.0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(value);
}

bool finite_non_negative(double v) {
    return std::isfinite(v) && v >= 0.0;
}

}  // namespace

// The two end marks have no body, so their message is the variant number alone.
std::vector<std::uint8_t> encode_native_lap_chunk(const NativeLapChunk& chunk) {
    std::vector<std::uint8_t> bytes;
    cb::Writer out(bytes);
    out.variant(static_cast<std::uint32_t>(chunk.index()));
    if (const auto* header = std::get_if<NativeLapHeader>(&chunk)) {
        write_header(out, *header);
    } else if (const auto* forward = std::get_if<NativeForwardChunk>(&chunk)) {
        write_pairs(out, forward->pairs);
    } else if (const auto* reverse = std::get_if<NativeReverseChunk>(&chunk)) {
        write_pairs(out, reverse->pairs);
    }
    return bytes;
}

// Returns the chunk with the number of bytes it used and leaves bytes left over to the caller;
// push refuses them.
std::expected<std::pair<NativeLapChunk, std::size_t>, std::string> decode_native_lap_message(
    std::span<const std::uint8_t> bytes) {
    // Lap transfer records are decoded without a budget: the message limit bounds them.
    auto decoded = cb::decode(bytes, cb::Profile::unbounded(), read_chunk);
    if (!decoded) {
        return std::unexpected(decoded.error().message());
    }
    return std::pair{std::move(decoded->value), decoded->consumed};
}

// A null track is accepted here and matters only once a header with a projection arrives, which
// check_header then refuses.
std::expected<NativeLapDecoder, std::string> NativeLapDecoder::create(FileHandle file,
                                                                      TrackHandle track) {
    if (!file || !file->try_is_complete() || file->sample_count() == 0) {
        return std::unexpected("Lap transfer needs a complete, nonempty native file.");
    }
    return NativeLapDecoder(std::move(file), std::move(track));
}

// Takes one message and returns an empty optional while more are expected, or the finished laps
// after the end message. Messages must arrive in the order the sender made them.
std::expected<std::optional<std::vector<Lap>>, std::string> NativeLapDecoder::push(
    std::span<const std::uint8_t> message) {
    if (busy_) {
        return std::unexpected("Native lap decoder is no longer usable.");
    }
    busy_ = true;  // stays set after a failure or the end
    // An unsigned sum smaller than one of its parts has wrapped, so the total is set to the
    // maximum rather than starting again from a small number.
    total_bytes_ =
        total_bytes_ + message.size() < total_bytes_ ? UINT64_MAX : total_bytes_ + message.size();
    // Tested before decoding, so an oversized message is never parsed.
    if (message.size() > kNativeLapMessageLimit || total_bytes_ > kNativeLapTransferLimit) {
        return std::unexpected("Native lap transfer exceeds its byte limit.");
    }
    auto decoded = decode_native_lap_message(message);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    if (decoded->second != message.size()) {
        return std::unexpected("Trailing native lap bytes.");
    }
    return act(std::move(decoded->first));
}

// Applies one decoded chunk to the state. open_ holds the header between a header chunk and its
// end mark, and projection chunks are accepted only in between.
std::expected<std::optional<std::vector<Lap>>, std::string> NativeLapDecoder::act(
    NativeLapChunk chunk) {
    std::optional<std::string> failure;
    if (auto* header = std::get_if<NativeLapHeader>(&chunk)) {
        if (open_ || laps_.size() >= kNativeLapLimit) {
            failure = "Invalid native lap boundary.";
        } else if (!(failure = check_header(*header))) {
            open_ = std::move(*header);
            // The logs gather pairs across chunks and must start empty for each lap.
            forward_ = SharedEntryLog{};
            reverse_ = SharedEntryLog{};
            reverse_started_ = false;
        }
    } else if (const auto* forward = std::get_if<NativeForwardChunk>(&chunk)) {
        failure = push_projection(forward->pairs, false);
    } else if (const auto* reverse = std::get_if<NativeReverseChunk>(&chunk)) {
        failure = push_projection(reverse->pairs, true);
    } else if (std::holds_alternative<NativeEndLap>(chunk)) {
        failure = end_lap();
    } else {
        if (open_) {
            return std::unexpected("Incomplete native lap transfer.");
        }
        // Returns without clearing busy_, so a push after the end is refused.
        return std::optional<std::vector<Lap>>(std::exchange(laps_, {}));
    }
    if (failure) {
        return std::unexpected(*failure);
    }
    // Reached only when the chunk was accepted, which allows the next push.
    busy_ = false;
    return std::optional<std::vector<Lap>>{};
}

// Checks a header against the file and track held here, before any of it is stored. Returns null
// when all rules hold, or the message for the first one broken.
std::optional<std::string> NativeLapDecoder::check_header(const NativeLapHeader& h) const {
    const std::uint64_t n = file_->sample_count();
    // With 100 samples the last index is 99, so a lap may end at 99.0 but not at 99.5.
    const double last = n == 0 ? 0.0 : static_cast<double>(n - 1);
    if (!std::isfinite(h.start) || !std::isfinite(h.end) || !(h.start >= 0.0) ||
        !(h.start <= h.end) || !(h.end <= last)) {
        return kBadCoordinates;
    }
    if (h.confirmation && *h.confirmation >= n) {
        return kBadCoordinates;
    }
    if (h.kind.kind == LapKind::OptimalLap) {
        return kBadCoordinates;
    }
    // A current lap must run to the file's last sample and may have neither a confirmation nor an
    // end at the finish.
    if (h.kind.kind == LapKind::CurrentLap &&
        (!current_lap_allowed_ || h.confirmation || h.end != last || h.ends_at_finish)) {
        return kBadCoordinates;
    }
    if (h.sectors.size() > 64) {
        return kBadCoordinates;
    }
    for (const auto& sector : h.sectors) {
        // A sector must lie inside the lap; shared bounds and zero length are allowed.
        if (sector && (!std::isfinite(sector->start) || !std::isfinite(sector->end) ||
                       !(h.start <= sector->start) || !(sector->start <= sector->end) ||
                       !(sector->end <= h.end))) {
            return kBadCoordinates;
        }
    }
    if (!h.projection) {
        return std::nullopt;
    }
    if (!track_) {
        return "Native lap projection requires its track.";
    }
    const NativeProjectionState& p = *h.projection;
    // Without geometry this is 0, so the fraction would have to be at most -1 and the projection
    // is refused. With 10 points the fraction may run from 0 to 9.
    const double points = track_->geometry() ? static_cast<double>(track_->points().size()) : 0.0;
    const double first = std::ceil(h.start);
    const std::uint64_t last_whole = saturating_index(std::floor(h.end));
    // The index fields are recomputed from the lap bounds and must match exactly. A lap from 2.5
    // to 6.2 needs first_index 3, next_index 7, one past the last whole sample, and start_offset
    // 0.5.
    const bool valid =
        p.first_index == saturating_index(first) &&
        p.next_index == (last_whole == UINT64_MAX ? last_whole : last_whole + 1) &&
        std::isfinite(p.start_offset) && p.start_offset == first - h.start &&
        p.forward_count <= n + 2 && p.reverse_count <= n + 2 &&
        finite_non_negative(p.cursor.fraction) && p.cursor.fraction <= points - 1.0 &&
        finite_non_negative(p.cursor.distance) && finite_non_negative(p.cursor.reference) &&
        finite_non_negative(p.accumulated) &&
        (!p.last_distance || finite_non_negative(*p.last_distance)) &&
        (!p.last_point || (std::isfinite(p.last_point->x) && std::isfinite(p.last_point->y)));
    if (!valid) {
        return kBadState;
    }
    return std::nullopt;
}

// Appends a chunk of pairs to the forward or reverse log of the open lap. A failure part way may
// leave earlier pairs in the log, but push accepts nothing after a failure.
std::optional<std::string> NativeLapDecoder::push_projection(const std::vector<MapEntry>& pairs,
                                                             bool reverse) {
    if (!open_) {
        return "Missing native lap header.";
    }
    if (!open_->projection) {
        return "Unexpected native lap projection.";
    }
    // Forward chunks must all come before the first reverse chunk, and a log without pairs is sent
    // as no chunk instead of an empty one.
    if (pairs.empty() || pairs.size() > kNativeProjectionChunk || (!reverse && reverse_started_)) {
        return "Invalid native projection chunk boundary.";
    }
    reverse_started_ = reverse_started_ || reverse;
    SharedEntryLog& map = reverse ? reverse_ : forward_;
    const std::uint64_t announced =
        reverse ? open_->projection->reverse_count : open_->projection->forward_count;
    // The total over all chunks is held against the header's count; end_lap later catches a total
    // that falls short.
    if (map.size() + pairs.size() > announced) {
        return "Too many native projection samples.";
    }
    const double length = open_->end - open_->start;
    for (const MapEntry& pair : pairs) {
        // Keys must rise strictly, also across chunks, since back() may come from the chunk
        // before: after 4.0, another 4.0 is refused.
        const bool ordered = map.empty() || pair.key > map.back().key;
        // The forward log is keyed by lap position, while the reverse log has it as the value;
        // only the lap position is held to the lap's length.
        const double lap_position = reverse ? pair.value : pair.key;
        if (!finite_non_negative(pair.key) || !ordered || !finite_non_negative(pair.value) ||
            lap_position > length + 1e-9) {
            return "Invalid or unordered native projection samples.";
        }
        map.push_back(pair);
    }
    return std::nullopt;
}

// Turns the open header and the gathered logs into a lap. The exchange closes the lap first, so
// the next header is accepted once this succeeds.
std::optional<std::string> NativeLapDecoder::end_lap() {
    std::optional<NativeLapHeader> header = std::exchange(open_, std::nullopt);
    if (!header) {
        return "Missing native lap header.";
    }
    Lap lap;
    if (header->projection) {
        const NativeProjectionState& p = *header->projection;
        if (forward_.size() != p.forward_count || reverse_.size() != p.reverse_count) {
            return "Incomplete native lap projection.";
        }
        if (!track_) {
            return "Missing native track.";
        }
        Projection projection;
        projection.last_point = p.last_point;
        projection.last_distance = p.last_distance;
        projection.track = track_;
        projection.forward = std::move(forward_);
        projection.reverse = std::move(reverse_);
        projection.first_index = p.first_index;
        projection.next_index = p.next_index;
        projection.start_offset = p.start_offset;
        projection.accumulated = p.accumulated;
        projection.cursor = p.cursor;
        lap.projection = std::move(projection);
    }
    lap.confirmation = header->confirmation;
    lap.kind = header->kind;
    lap.sector_slots = std::move(header->sectors);
    lap.start = header->start;
    lap.end = header->end;
    lap.starts_at_finish = header->starts_at_finish;
    lap.ends_at_finish = header->ends_at_finish;
    // The file and its attached names come from this side, not from the messages.
    lap.file = file_;
    lap.attached_name_list = file_->attached_names();
    laps_.push_back(std::move(lap));
    // Replaced rather than reused, since the logs may have been moved into the projection above.
    forward_ = SharedEntryLog{};
    reverse_ = SharedEntryLog{};
    return std::nullopt;
}

namespace {

// Only the entries inside the lap travel: a lap's maps may be shared with the
// longer projection it was copied from.
std::vector<MapEntry> entries_inside(const SharedEntryLog& map, bool reverse, double length) {
    std::vector<MapEntry> kept;
    for (std::size_t i = 0; i < map.size(); ++i) {
        // The 1e-9 slack equals the one in push_projection. With length 50, a position 5e-10 over
        // stays and 50.1 is dropped.
        if ((reverse ? map[i].value : map[i].key) <= length + 1e-9) {
            kept.push_back(map[i]);
        }
    }
    return kept;
}

}  // namespace

std::expected<NativeLapTransfer, std::string> NativeLapTransfer::create(std::vector<Lap> laps) {
    if (laps.size() > kNativeLapLimit) {
        return std::unexpected("Native import supports at most 128 laps.");
    }
    return NativeLapTransfer(std::move(laps));
}

// A state machine that yields one message per call. For a lap the steps are Header, Forward,
// Reverse, EndLap and back to Header; a step with nothing to send moves on with continue, so a lap
// without pairs gives just a header and an end mark.
NativeLapChunk NativeLapTransfer::next_message() {
    while (true) {
        switch (step_) {
            case Step::Header: {
                // Also true at once for an empty list, which sends only the end of the transfer.
                if (lap_ == laps_.size()) {
                    step_ = Step::EndTransfer;
                    continue;
                }
                const Lap& lap = laps_[lap_];
                NativeLapHeader header{
                    lap.start,          lap.end,          lap.confirmation, lap.starts_at_finish,
                    lap.ends_at_finish, lap.sector_slots, lap.kind,         std::nullopt};
                // Cleared before the test, so a lap without a projection does not resend the pairs
                // of the lap before it.
                forward_.clear();
                reverse_.clear();
                if (lap.projection) {
                    const Projection& p = *lap.projection;
                    forward_ = entries_inside(p.forward, false, lap.length());
                    reverse_ = entries_inside(p.reverse, true, lap.length());
                    // The counts are those of the filtered lists, since end_lap compares them with
                    // the pairs that really arrive.
                    header.projection =
                        NativeProjectionState{p.first_index, p.next_index,    p.start_offset,
                                              p.last_point,  p.accumulated,   p.last_distance,
                                              p.cursor,      forward_.size(), reverse_.size()};
                }
                step_ = Step::Forward;
                from_ = 0;
                return header;
            }
            case Step::Forward:
            case Step::Reverse: {
                const bool reverse = step_ == Step::Reverse;
                const std::vector<MapEntry>& all = reverse ? reverse_ : forward_;
                if (from_ >= all.size()) {
                    step_ = reverse ? Step::EndLap : Step::Reverse;
                    from_ = 0;
                    continue;
                }
                // The last chunk takes what is left: with a chunk size of c, 2c + 1 pairs go out
                // as c, c and 1.
                const std::size_t to = std::min(all.size(), from_ + kNativeProjectionChunk);
                std::vector<MapEntry> pairs(all.begin() + static_cast<long>(from_),
                                            all.begin() + static_cast<long>(to));
                from_ = to;
                return reverse ? NativeLapChunk{NativeReverseChunk{std::move(pairs)}}
                               : NativeLapChunk{NativeForwardChunk{std::move(pairs)}};
            }
            case Step::EndLap:
                ++lap_;
                step_ = Step::Header;
                return NativeEndLap{};
            case Step::EndTransfer:
            case Step::Done:
                // Done is set as the end message is handed out, so next_chunk still sends it and
                // returns null from the next call on.
                step_ = Step::Done;
                return NativeEndTransfer{};
        }
    }
}

// Encodes the next message and counts its bytes towards the transfer limit. Null means that the
// end message has already been made or that an earlier call failed, so the caller must stop at the
// first error.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
NativeLapTransfer::next_chunk() {
    if (step_ == Step::Done) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> message = encode_native_lap_chunk(next_message());
    total_ += message.size();
    if (message.size() > kNativeLapMessageLimit || total_ > kNativeLapTransferLimit) {
        step_ = Step::Done;
        return std::unexpected("Native lap transfer exceeds its byte limit.");
    }
    return message;
}

// Collects the whole transfer in memory, one byte list per message, in the order in which
// NativeLapDecoder::push expects them. On an error the messages made so far are dropped.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> encode_native_lap_transfer(
    const std::vector<Lap>& laps) {
    auto transfer = NativeLapTransfer::create(laps);
    if (!transfer) {
        return std::unexpected(transfer.error());
    }
    std::vector<std::vector<std::uint8_t>> messages;
    while (true) {
        auto message = transfer->next_chunk();
        if (!message) {
            return std::unexpected(message.error());
        }
        if (!*message) {
            return messages;
        }
        messages.push_back(std::move(**message));
    }
}

}  // namespace kelvanor::telemetry
