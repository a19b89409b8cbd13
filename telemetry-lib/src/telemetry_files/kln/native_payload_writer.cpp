/*
 * Serialises a telemetry state into one compressed native payload. Small values are gathered in a
 * buffer and large columns go straight to the deflater, after the buffer, so that the bytes keep
 * their order. Fields carry no names, so the sequence of writes in write_native_payload is the
 * format itself, and optional parts start with a presence byte. The first failed write is kept and
 * later ones are skipped, so the outcome needs checking only at the end.
 */
#include "telemetry_files/kln/native_payload_writer.hpp"

#include <cstring>

#include "telemetry-lib/util/compact_binary_records.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry_files/kln/native_content.hpp"
#include "telemetry_files/kln/payload_reader.hpp"
#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {
namespace {

// Small items are gathered in a buffer; columns go to the compressor whole.
// Values are written as the host holds them, which is the file's
// little-endian order (a big-endian build stops here).
class PayloadWriter {
    static_assert(little_endian::host_is_little_endian,
                  "native payload values are written in the host's byte order");

  public:
    explicit PayloadWriter(ParallelDeflater& deflater) : deflater_(deflater) {}

    void u8(std::uint8_t v) { small_.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    template <typename T>
    void fixed(T v) {
        std::uint8_t bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        small_.insert(small_.end(), bytes, bytes + sizeof v);
    }
    void u64(std::uint64_t v) { fixed(v); }
    // Text is its byte length as a u64, then the bytes with no terminator.
    void string(const std::string& text) {
        u64(text.size());
        bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
    void channel_name(const ChannelName& name) {
        string(name.system);
        string(name.name);
    }
    void optional_channel_name(const std::optional<ChannelName>& name) {
        boolean(name.has_value());
        if (name) {
            channel_name(*name);
        }
    }
    void bytes(std::span<const std::uint8_t> data) {
        // Data of 4096 bytes or more skips the copy into the buffer, but what is already gathered
        // has to go out first.
        if (data.size() < 4096) {
            small_.insert(small_.end(), data.begin(), data.end());
            return;
        }
        flush();
        if (ok()) {
            result_ = deflater_.write(data);
        }
    }
    template <typename T>
    void raw_array(std::span<const T> values) {
        bytes({reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()});
    }
    void flush() {
        if (!small_.empty() && ok()) {
            result_ = deflater_.write(small_);
        }
        small_.clear();
    }
    bool ok() const { return result_.has_value(); }
    std::expected<void, std::string> result() const { return result_; }

  private:
    ParallelDeflater& deflater_;
    std::vector<std::uint8_t> small_;
    // Starts as success. Once it holds a failure it stays, as ok() guards each later write to the
    // deflater.
    std::expected<void, std::string> result_;
};

// A masked column of 8-byte values: the count, one presence byte per row, the
// present values in row order.
template <typename T>
void write_masked(PayloadWriter& out, std::span<const T> dense, const PresentSamples& present,
                  std::vector<std::uint8_t>& flags, std::vector<T>& gathered) {
    // dense has a slot for absent rows too, whose contents are not written. Four rows with 7 in
    // row 0 and 9 in row 2 give 4, then 1 0 1 0, then 7 9. flags and gathered are scratch space
    // from the caller, so their memory can be reused between columns.
    const std::uint64_t n = present.length();
    out.u64(n);
    // With no row absent, the dense values are the present ones and need no gathering.
    if (present.count() == n) {
        flags.assign(n, 1);
        out.bytes(flags);
        out.raw_array(dense.first(n));
        return;
    }
    flags.assign(n, 0);
    gathered.clear();
    for (const std::uint64_t i : present.indices()) {
        flags[i] = 1;
        gathered.push_back(dense[i]);
    }
    out.bytes(flags);
    out.raw_array(std::span<const T>(gathered));
}

// A day count of 1 with 1 second and 2500 nanoseconds gives 86401 seconds, then 86401000002
// microseconds; the last 500 nanoseconds are cut off. A result beyond 64 bits is held at the limit
// on its side.
std::int64_t start_time_microseconds(const DateTime& time) {
    const std::int64_t days = days_from_civil(time.year, time.month, time.day);
    std::int64_t us = 0;
    const bool overflow = __builtin_mul_overflow(days, 86400, &us) ||
                          __builtin_add_overflow(us, time.seconds_of_day, &us) ||
                          __builtin_mul_overflow(us, 1'000'000, &us) ||
                          __builtin_add_overflow(us, time.nanoseconds / 1000, &us);
    if (overflow) {
        return days < 0 ? INT64_MIN : INT64_MAX;
    }
    return us;
}

Metadata metadata_with_discontinuities(const TelemetryFileState& state) {
    Metadata metadata = *state.metadata;
    // Removed first, so that an old entry does not survive when the list is empty. Cuts at 5 and
    // 12 are stored as `5,12`. The state's own metadata stays as it was, since this is a copy.
    metadata.erase(discontinuities_key);
    const auto list = state.discontinuity_list();
    if (!list.empty()) {
        std::string text;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            text += std::to_string(list[i]);
        }
        metadata[discontinuities_key] = std::move(text);
    }
    return metadata;
}

}  // namespace

std::expected<void, std::string> write_native_payload(
    const TelemetryFileState& state, ByteSink& sink,
    const std::optional<std::vector<std::optional<double>>>& video_times) {
    ParallelDeflater deflater(sink);
    PayloadWriter out(deflater);
    std::vector<std::uint8_t> flags;
    std::vector<double> gathered_floats;
    std::vector<std::int64_t> gathered_ints;

    // The length of 4 leaves out the literal's terminating null.
    out.bytes({reinterpret_cast<const std::uint8_t*>("KLN2"), 4});
    out.u8(written_version);
    out.boolean(state.display_name.has_value());
    if (state.display_name) {
        out.string(*state.display_name);
    }
    out.boolean(state.start_time.has_value());
    if (state.start_time) {
        out.fixed(start_time_microseconds(*state.start_time));
    }
    // The time column gets no count of its own; this one, written just before it, stands for both.
    out.u64(state.sample_count());
    out.raw_array(state.time_column());

    const auto& channels = *state.channels;
    out.u64(channels.size());
    for (const TelemetryChannel& channel : channels) {
        out.channel_name(channel.name);
        out.u8(static_cast<std::uint8_t>(channel.unit));
        if (channel.values.is_int()) {
            // This byte tells whether the 8-byte values that follow are integers (0) or doubles
            // (1).
            out.u8(0);
            write_masked<std::int64_t>(out, channel.values.dense_ints(), channel.values.present(),
                                       flags, gathered_ints);
        } else {
            out.u8(1);
            write_masked<double>(out, channel.values.dense_floats(), channel.values.present(),
                                 flags, gathered_floats);
        }
    }

    const MandatoryChannelNames& names = state.mandatory_channel_names;
    // The first five roles have no presence byte and are dereferenced untested, so the state must
    // name each of them. Both loops follow the numbers of LabeledChannel, so renumbering it
    // changes the payload.
    for (std::size_t role = 0; role < 5; ++role) {
        out.channel_name(*names.get(static_cast<LabeledChannel>(role)));
    }
    for (std::size_t role = 5; role < labeled_channel_count; ++role) {
        out.optional_channel_name(names.get(static_cast<LabeledChannel>(role)));
    }

    out.boolean(state.finish_point.has_value());
    if (state.finish_point) {
        out.fixed(state.finish_point->lat);
        out.fixed(state.finish_point->lon);
    }

    out.boolean(video_times.has_value());
    if (video_times) {
        // Missing times become absent rows of a masked column. The loop fills indices in rising
        // order, as from_sorted_indices expects.
        std::vector<double> dense;
        std::vector<std::uint64_t> indices;
        for (std::size_t i = 0; i < video_times->size(); ++i) {
            if ((*video_times)[i]) {
                indices.push_back(i);
            }
        }
        dense.resize(video_times->size());
        for (const std::uint64_t i : indices) {
            dense[i] = *(*video_times)[i];
        }
        write_masked<double>(out, dense,
                             PresentSamples::from_sorted_indices(indices, video_times->size()),
                             flags, gathered_floats);
    }

    const Metadata metadata = metadata_with_discontinuities(state);
    out.u64(metadata.size());
    for (const auto& [key, value] : metadata) {
        out.string(key);
        out.string(value);
    }
    out.boolean(state.is_exact);
    out.u8(source_tag(state.source));

    const auto events = state.events.by_time();
    out.u64(events.size());
    std::vector<std::uint8_t> record;
    for (const EventHandle& event : events) {
        record.clear();
        compact_binary::Writer writer(record);
        compact_binary::write_telemetry_event(writer, *event);
        // The length goes before the record, which is why each record is built in memory first.
        out.u64(record.size());
        out.bytes(record);
    }
    // What is still gathered must reach the deflater before finish ends the stream.
    out.flush();
    if (!out.ok()) {
        return out.result();
    }
    // The stream ends the file: nothing follows it.
    return deflater.finish();
}

}  // namespace kelvanor::telemetry::kln
