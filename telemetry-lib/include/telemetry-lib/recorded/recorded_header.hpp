#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

inline constexpr std::string_view recorded_format_tag = "kelvanor_recorded_v1";

// How the receiving side binds the labeled roles and the source units of a
// recorded file.
struct RecordedConfiguration {
    LabeledAssignments assignments;
    bool requires_import_units = false;
    std::optional<TimeUnit> time_unit;
    std::vector<std::pair<ChannelName, ConcreteUnit>> channel_units;

    // Compact form: assignments (count, then role index and assignment per
    // entry in key order), the flag byte, the optional time unit, the units.
    void write_binary(compact_binary::Writer& out) const;

    friend bool operator==(const RecordedConfiguration&, const RecordedConfiguration&) = default;
};

// The description of a sealed file that a recorded publication rebuilds.
struct RecordedHeader {
    std::string format{recorded_format_tag};
    AklnStreamHeader stream;
    std::uint64_t rows = 0;
    std::uint64_t events = 0;
    TelemetrySource source = TelemetrySource::Other;
    TelemetryRevision revision = 0;
    std::uint64_t publication_generation = 0;
    std::optional<RecordedConfiguration> configuration;

    // Compact form, fields in declaration order; an absent configuration is
    // the single byte 0.
    void write_binary(compact_binary::Writer& out) const;

    friend bool operator==(const RecordedHeader&, const RecordedHeader&) = default;
};

// Reads the compact forms. A malformed encoding fails with the decoder's text.
std::expected<RecordedConfiguration, std::string> read_recorded_configuration(
    compact_binary::Reader& in);
std::expected<RecordedHeader, std::string> read_recorded_header(compact_binary::Reader& in);

// The header as capture fills it from a file's state: the stream header
// describes every channel, identified by the publisher's 16-byte identity.
RecordedHeader recorded_header_of(const TelemetryFileState& state,
                                  const std::array<std::uint8_t, 16>& source_identity);

// JSON forms, keys in declaration order; an absent configuration leaves its
// key out.
json::Json recorded_configuration_to_json(const RecordedConfiguration& configuration);
json::Json recorded_header_to_json(const RecordedHeader& header);

}  // namespace kelvanor::telemetry
