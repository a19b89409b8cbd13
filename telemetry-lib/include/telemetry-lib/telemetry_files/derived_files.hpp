#pragma once

#include <expected>
#include <map>

#include "telemetry-lib/telemetry_files/channel_assignment_error.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// New files made from existing ones. Each works on a copy of the source state
// (taken under its read lock) and puts the result in a new storage; unchanged
// columns stay shared with the source, which is never changed.

// Binds the fifteen labeled roles anew. Every role needs an entry; the five
// mandatory roles need a Float channel of the file, and the distance channel's
// present values must never decrease. The revision grows by one.
std::expected<TelemetryFile, ChannelAssignmentError> with_assignments(
    const TelemetryFile& file, LabeledAssignments assignments);

// Re-reads the assigned channels and the time column in newly chosen source
// units (undoing the previous choice when the file keeps its source units),
// then binds the roles as with_assignments does. Times start at 0.
std::expected<TelemetryFile, ChannelAssignmentError> with_source_units(
    const TelemetryFile& file, LabeledAssignments assignments,
    const std::map<LabeledChannel, ConcreteUnit>& channel_units, TimeUnit time_unit);

// Appends a later recording of the same outing. The second file's times are
// shifted by the gap between the start times (or follow the first file's last
// time), its distances continue from the first file's largest, its video
// positions refer to its own videos after the first file's. Both files'
// discontinuities are kept and the join itself is one, so no value is ever
// interpolated across two recordings. The result keeps the source units when
// both files were read in the same ones (choosing others then re-reads both
// halves from them), and none when they differ.
// Refused is what TelemetryFile::can_be_extended_by refuses, and a channel of
// the second file whose values the first file's cannot take; of several faults
// the first reported is, in this order: different role names, a second file whose
// shifted times start before the first ends, the second file's channels in its
// order (missing in the first, or a type the first cannot take), the first file's
// channels the second lacks, video positions in one file only, and last recorded
// start times that overlap.
std::expected<TelemetryFile, ExtendError> extended_by(const TelemetryFile& first,
                                                      const TelemetryFile& second);

}  // namespace kelvanor::telemetry
