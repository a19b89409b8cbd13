#pragma once

// Arguments that name one loaded outing and optionally pin a published snapshot of it.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application::records::telemetry {

struct SourceArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    static const RecordSpec<SourceArguments>& spec();
};

// The lap analysis named by its selection; one shape over three selection kinds
// (`Selection`, `Optimal`, `Comparison`), each instance a type of its own.
template <typename SelectionKind>
struct LapAnalysisArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    typename SelectionKind::Value selection{};

    static const RecordSpec<LapAnalysisArguments>& spec() {
        static const std::string identity =
            "kelvanor_application::telemetry::LapAnalysisArguments<" +
            SelectionKind::schema_type().identity + ">";
        static const auto spec = declare_record<LapAnalysisArguments>(
            {.name = "LapAnalysisArguments", .identity = identity},
            {application::field<&LapAnalysisArguments::source, kinds::UuidText>("source"),
             application::field<&LapAnalysisArguments::snapshot, kinds::Optional<kinds::UuidText>>(
                 "snapshot"),
             application::field<&LapAnalysisArguments::selection, SelectionKind>("selection")});
        return spec;
    }
};

using SelectionAnalysis = LapAnalysisArguments<TaggedEnum<Selection>>;
using OptimalAnalysis = LapAnalysisArguments<Record<lap_queries::Optimal>>;
using ComparisonAnalysis = LapAnalysisArguments<Record<lap_queries::Comparison>>;

struct AggregateArguments {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::vector<ChannelName> channels{};
    std::vector<AggregationArgument> aggregations{};
    std::vector<math::MathDefinition> math{};
    static const RecordSpec<AggregateArguments>& spec();
};

}  // namespace kelvanor::application::records::telemetry
