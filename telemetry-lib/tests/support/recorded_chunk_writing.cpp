/*
 * Writes a recorded chunk field by field through the compact binary writer, starting with the tag
 * of its alternative. Rows go through write_rows, which uses write_channel_values for its columns;
 * that function also serves tests that need a column alone.
 */
#include "support/recorded_chunk_writing.hpp"

#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::testing {

using compact_binary::Writer;

namespace {

// The order of the fields is the format. Each list carries its own length and none is checked
// against the others, so a chunk with three timestamps and two sample ids is written just as it
// stands.
void write_rows(Writer& out, const RecordedRows& rows) {
    out.variant(0);
    out.u64(rows.start_row);
    out.length(rows.timestamps.size());
    for (double t : rows.timestamps) {
        out.f64(t);
    }
    out.length(rows.sample_ids.size());
    for (std::uint64_t id : rows.sample_ids) {
        out.u64(id);
    }
    out.length(rows.sample_revisions.size());
    for (std::uint32_t revision : rows.sample_revisions) {
        out.u32(revision);
    }
    out.length(rows.columns.size());
    for (const ChannelValues& column : rows.columns) {
        write_channel_values(out, column);
    }
    out.length(rows.gaps.size());
    for (std::uint64_t gap : rows.gaps) {
        out.u64(gap);
    }
    out.optional_tag(rows.video.has_value());
    if (rows.video) {
        out.length(rows.video->size());
        for (const std::optional<double>& time : *rows.video) {
            out.optional_f64(time);
        }
    }
}

}  // namespace

void write_recorded_chunk(Writer& out, const RecordedChunk& chunk) {
    if (const auto* rows = std::get_if<RecordedRows>(&chunk)) {
        write_rows(out, *rows);
    } else if (const auto* events = std::get_if<RecordedEvents>(&chunk)) {
        out.variant(1);
        out.length(events->events.size());
        for (const TelemetryEvent& event : events->events) {
            compact_binary::write_telemetry_event(out, event);
        }
    } else {
        // The remaining alternative has no content beyond its tag.
        out.variant(2);
    }
}

// The length counts absent samples too. The integers 5, absent, 7 give variant 0, length 3, then a
// set tag with 5, a clear tag alone, and a set tag with 7.
void write_channel_values(Writer& out, const ChannelValues& values) {
    const bool is_float = values.is_float();
    out.variant(is_float ? 1 : 0);
    out.length(values.size());
    for (std::uint64_t i = 0; i < values.size(); ++i) {
        const bool present = values.is_present(i);
        out.optional_tag(present);
        if (!present)
            continue;
        if (is_float) {
            out.f64(values.float_at(i));
        } else {
            out.i64(values.int_at(i));
        }
    }
}

}  // namespace kelvanor::telemetry::testing
