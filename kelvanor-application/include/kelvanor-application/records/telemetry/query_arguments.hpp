/*
 * Declares the arguments of raw, plot and lap reads, each made of a source, an optional snapshot
 * and a window given by offset and size. The channel name, event filter and export format declared
 * beside them are shared with the selection and export records of other headers.
 */
#pragma once

// Paged reads of one loaded outing, the channel name they select by, and the filters of event
// queries.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/math_definition.hpp"

namespace kelvanor::application::records::telemetry {

// A channel is named by the pair of system and name. The math and aggregation inputs hold the same
// pair under the member names system and channel.
struct ChannelName {
    std::string system{};
    std::string name{};
    static const RecordSpec<ChannelName>& spec();
};

struct RawArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<ChannelName> channels{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<RawArguments>& spec();
};

struct PlotArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    // Independent of count: the record does not tie the two together, so either may be the larger.
    std::uint64_t max_points = 0;
    std::vector<ChannelName> channels{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<PlotArguments>& spec();
};

struct LapArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    bool sectors = false;
    static const RecordSpec<LapArguments>& spec();
};

struct EventFilter {
    std::vector<std::string> types{};
    std::string text{};
    // Each bound can be given alone, and 0.0 is a real bound, distinct from having none.
    std::optional<double> min_value{};
    std::optional<double> max_value{};
    std::optional<std::string> unit{};
    static const RecordSpec<EventFilter>& spec();
};

enum class ExportFormat : std::uint8_t { csv, json };
const UnitEnumSpec& unit_enum_spec(ExportFormat);

}  // namespace kelvanor::application::records::telemetry
