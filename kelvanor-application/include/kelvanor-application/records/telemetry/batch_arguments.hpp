/*
 * Carries either many selections at once or one filtered read of events. Each batch query brings
 * its own source and snapshot, while the math definitions are given once, beside the queries.
 */
#pragma once

// Query batches and event queries, run as analysis jobs.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/source_arguments.hpp"

namespace kelvanor::application::records::telemetry {

struct BatchArguments {
    std::vector<SelectionAnalysis> queries{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<BatchArguments>& spec();
};

struct EventArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    // The range is in floating point; the page within it is set apart as whole-number offset and
    // limit.
    double start = 0;
    double end = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<EventFilter> filters{};
    static const RecordSpec<EventArguments>& spec();
};

}  // namespace kelvanor::application::records::telemetry
