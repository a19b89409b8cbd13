#pragma once
// The speed of a file at many fractional sample indexes at once: what a lap's whole series reads.

#include <optional>
#include <span>

namespace kelvanor::telemetry {

class TelemetryFile;

// TelemetryFile::speed_at_index for every index of `xs` into `out` (as many as both hold), read
// under one lock of the file's storage rather than one per index.
void speeds_at_indexes(const TelemetryFile& file, std::span<const double> xs,
                       std::span<std::optional<double>> out);

}  // namespace kelvanor::telemetry
