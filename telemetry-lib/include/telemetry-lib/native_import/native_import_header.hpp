#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

inline constexpr std::string_view native_import_format_tag = "kelvanor_native_import_v1";
inline constexpr std::size_t native_import_metadata_limit = 1048576;

// The source units chosen for an import, as a list: unlike a file's own
// SourceUnits map it can hold a channel twice, which validation refuses.
struct NativeSourceUnits {
    std::optional<TimeUnit> time;
    std::vector<std::pair<ChannelName, ConcreteUnit>> channels;

    friend bool operator==(const NativeSourceUnits&, const NativeSourceUnits&) = default;
};

// The metadata at the front of a native import archive: the recorded header
// its Samples frames carry, the provenance of the fifteen role bindings, the
// chosen source units and the outing's video files.
struct NativeImportHeader {
    std::string format{native_import_format_tag};
    RecordedHeader recorded;
    LabeledAssignments assignments;
    std::optional<NativeSourceUnits> source_units;
    std::vector<std::string> video_files;

    // Nothing when consistent, else the first failing check's text (formats,
    // limits, provenance, source units, role bindings, mapping).
    std::optional<std::string> validate() const;
    // Appends the fields in order, without checking them.
    void encode(std::vector<std::uint8_t>& output) const;
    // Validates, encodes, and refuses more than 1 MiB.
    std::expected<std::vector<std::uint8_t>, std::string> write() const;
    // Refuses more than 1 MiB before decoding, bytes after the header, and
    // whatever validation refuses.
    static std::expected<NativeImportHeader, std::string> read(std::span<const std::uint8_t> bytes);

    friend bool operator==(const NativeImportHeader&, const NativeImportHeader&) = default;
};

}  // namespace kelvanor::telemetry
