/*
 * Declares requests that each work on one outing: a resampled read, an export of a row window and
 * a script preview. The resampled read places its rows by start and step, while the export uses a
 * whole-number offset.
 */
#pragma once

// Resampled queries, channel exports and script previews of one outing.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application::records::telemetry {

struct ResampledArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    double start = 0;
    // No end is stored: the extent follows from step and count, so changing step alone also
    // changes the range covered.
    double step = 0;
    std::uint64_t count = 0;
    Interpolation interpolation = Interpolation::linear;
    std::vector<ChannelName> channels{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<ResampledArguments>& spec();
};

struct ExportArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::string destination{};
    ExportFormat format = ExportFormat::csv;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::vector<ChannelName> channels{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<ExportArguments>& spec();
};

// PreviewSelection repeats the fields from script to max_points and adds modules, so the two have
// to be kept in step.
struct PreviewArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::string script{};
    std::optional<std::string> path{};
    std::optional<Uuid> lap{};
    std::optional<Uuid> reference{};
    // Holds at most one binding per key, and std::less<> allows lookup by string_view without
    // building a string.
    std::map<std::string, script_queries::Binding, std::less<>> overrides{};
    std::uint64_t max_points = 0;
    static const RecordSpec<PreviewArguments>& spec();
};

}  // namespace kelvanor::application::records::telemetry
