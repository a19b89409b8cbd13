/*
 * Captures the state of a telemetry file and hands it out as a sequence of chunks: rows first,
 * then events, then a single end byte. The position is next_row_, next_event_ and finished_, which
 * append_next_chunk moves forward and seek works out again from a chunk number. Chunk sizes and
 * counts follow from the header, so project has to narrow the header and the column mapping
 * together before any chunk is written.
 */
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include "recorded_rows_writer.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {

using compact_binary::Writer;

namespace {

std::expected<TelemetryFileState, std::string> capture_state(const StorageHandle& storage) {
    // The checks and the returned state go through the same guard, so what was checked is what is
    // captured.
    const StorageReadGuard guard = storage.read();
    if (guard->input_boundary) {
        return std::unexpected("A live file requires sealed input publication.");
    }
    if (guard->channels->size() > recorded_channel_limit) {
        return std::unexpected("Recorded analysis supports at most 512 channels per source.");
    }
    return guard.state();
}

}  // namespace

RecordedSnapshot::RecordedSnapshot(StorageHandle storage, TelemetryFileState state,
                                   RecordedHeader header)
    : header_(std::move(header)), storage_(std::move(storage)), state_(std::move(state)) {
    // Maps each header channel to its index in the state, at first one to one. The body reads
    // header_, since the header parameter has already been moved from.
    projection_.resize(header_.stream.channels.size());
    for (std::size_t i = 0; i < projection_.size(); ++i) {
        projection_[i] = i;
    }
}

std::expected<RecordedSnapshot, std::string> RecordedSnapshot::capture(
    const StorageHandle& storage, const SourceIdentity& source_identity) {
    auto state = capture_state(storage);
    if (!state) {
        return std::unexpected(state.error());
    }
    // Must come before the state is moved into the snapshot on the next line.
    RecordedHeader header = recorded_header_of(*state, source_identity);
    return RecordedSnapshot(storage, std::move(*state), std::move(header));
}

// Narrows a full capture to the wanted channels. Only the header and projection_ shrink; state_
// keeps all its channels, and the projection picks from them.
std::expected<RecordedSnapshot, std::string> RecordedSnapshot::project(
    const StorageHandle& storage, const SourceIdentity& source_identity,
    const std::vector<ChannelName>& dependencies) {
    auto snapshot = capture(storage, source_identity);
    if (!snapshot) {
        return snapshot;
    }
    if (dependencies.size() > recorded_channel_limit) {
        return std::unexpected("Projected recorded dependencies exceed the source channel limit.");
    }
    RecordedHeader& header = snapshot->header_;
    // Taken while the header still describes the full source, because the count depends on the
    // channels and events reduced below.
    snapshot->projection_source_records_ = snapshot->record_count();

    // The set drops duplicates, and the mandatory channels are added whether asked for or not. A
    // name the source lacks matches nothing and is passed over.
    std::set<ChannelName> wanted(dependencies.begin(), dependencies.end());
    for (const ChannelName& name : header.stream.mandatory_channel_names.names()) {
        wanted.insert(name);
    }
    std::vector<AklnChannel> kept;
    std::vector<std::size_t> projection;
    // Walks the source order, so the order of the dependencies has no effect. If channels 0 and 3
    // are kept, projection is {0, 3} and the second column is read from state channel 3.
    for (std::size_t i = 0; i < header.stream.channels.size(); ++i) {
        if (wanted.contains(header.stream.channels[i].name)) {
            kept.push_back(header.stream.channels[i]);
            projection.push_back(i);
        }
    }
    header.stream.channels = std::move(kept);
    header.stream.schema_fingerprint =
        schema_fingerprint(header.stream.mandatory_channel_names, header.stream.channels);
    // With no video and no events in the header, append_next_chunk goes from the last rows chunk
    // straight to the end byte.
    header.stream.has_video = false;
    header.events = 0;
    snapshot->projection_ = std::move(projection);
    if (header.configuration) {
        std::set<ChannelName> kept_names;
        for (const AklnChannel& channel : header.stream.channels) {
            kept_names.insert(channel.name);
        }
        std::erase_if(header.configuration->channel_units,
                      [&](const auto& entry) { return !kept_names.contains(entry.first); });
    }
    return snapshot;
}

std::uint64_t RecordedSnapshot::rows_per_chunk() const {
    return recorded_rows_per_chunk(header_.stream.channels.size());
}

std::uint64_t RecordedSnapshot::record_count() const {
    return recorded_record_count(header_.rows, header_.events, header_.stream.channels.size());
}

// Places the position so that the next chunk is number boundary, counted from 0. With 10 rows and
// 4 per chunk there are 3 rows chunks; boundary 2 starts at row 8, and boundary 3 gives 12, cut to
// 10, so events or the end come next. It can also go back after the end.
std::expected<void, std::string> RecordedSnapshot::seek(std::uint64_t boundary) {
    if (failure_) {
        return std::unexpected(*failure_);
    }
    const std::uint64_t r = rows_per_chunk();
    const std::uint64_t row_chunks = (header_.rows + r - 1) / r;
    const std::uint64_t count = record_count();
    if (boundary > count) {
        return std::unexpected("Transfer boundary exceeds the completed recording.");
    }
    next_row_ = std::min(header_.rows, r * std::min(boundary, row_chunks));
    next_event_ =
        boundary > row_chunks
            ? std::min(header_.events, recorded_events_per_chunk * (boundary - row_chunks))
            : 0;
    finished_ = boundary == count;
    return {};
}

void RecordedSnapshot::write_rows_chunk(std::vector<std::uint8_t>& bytes, std::uint64_t end) const {
    // Both tests are needed, as the writer dereferences the positions when told to send video.
    const bool send_video = header_.stream.has_video && state_.video_positions != nullptr;
    write_rows_from_state(bytes, state_, {next_row_, end}, projection_, send_video);
}

void RecordedSnapshot::write_events_chunk(std::vector<std::uint8_t>& bytes,
                                          std::uint64_t end) const {
    Writer out(bytes);
    out.variant(1);
    const std::vector<EventHandle> events = state_.events.page(next_event_, end - next_event_);
    // The length comes from the page received, so the count always matches the events that follow
    // it.
    out.length(events.size());
    for (const EventHandle& event : events) {
        compact_binary::write_telemetry_event(out, *event);
    }
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
RecordedSnapshot::next_chunk() {
    std::vector<std::uint8_t> bytes;
    auto appended = append_next_chunk(bytes);
    if (!appended) {
        return std::unexpected(appended.error());
    }
    if (!*appended) {
        return std::nullopt;
    }
    return bytes;
}

// Adds one chunk behind what bytes already holds. True means a chunk was added, false that the end
// byte has already gone out. An empty recording still gives that one end chunk.
std::expected<bool, std::string> RecordedSnapshot::append_next_chunk(
    std::vector<std::uint8_t>& bytes) {
    if (failure_) {
        return std::unexpected(*failure_);
    }
    if (finished_) {
        return false;
    }
    const std::size_t start = bytes.size();
    if (next_row_ < header_.rows) {
        const std::uint64_t end = std::min(header_.rows, next_row_ + rows_per_chunk());
        write_rows_chunk(bytes, end);
        next_row_ = end;
    } else if (next_event_ < header_.events) {
        // The captured events are the header's events, so every Events chunk
        // carries at least one and the sequence ends.
        const std::uint64_t end = std::min(header_.events, next_event_ + recorded_events_per_chunk);
        write_events_chunk(bytes, end);
        next_event_ = end;
    } else {
        bytes.push_back(2);
        finished_ = true;
    }
    // Only the bytes added by this call count, and they are taken off again on failure. The
    // position has already moved by then, so the failure is kept: a second call would otherwise
    // skip the chunk unnoticed.
    if (bytes.size() - start > recorded_chunk_byte_limit) {
        bytes.resize(start);
        failure_ = "Recorded transfer chunk exceeds its byte limit.";
        return std::unexpected(*failure_);
    }
    return true;
}

json::Json RecordedSnapshot::header_json() const {
    json::Json object = recorded_header_to_json(header_);
    if (projection_source_records_) {
        object["projection_source_records"] = *projection_source_records_;
    }
    return object;
}

}  // namespace kelvanor::telemetry
