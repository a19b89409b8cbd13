/*
 * Carries lap ids together with the source they belong to, so that one query can span several
 * sources. ReferencedQuery names its reference lap with a source and snapshot separate from its
 * own, and the two combined records spread their laps over a list of OutingLaps.
 */
#pragma once

// Laps named across loaded outings: reference laps, outing lap lists and the queries over them.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/telemetry/math_definition.hpp"

namespace kelvanor::application::records::lap_queries {

struct ReferenceSource {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    Uuid lap{};
    static const RecordSpec<ReferenceSource>& spec();
};

struct OutingLaps {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::vector<Uuid> laps{};
    static const RecordSpec<OutingLaps>& spec();
};

struct ReferencedQuery {
    Uuid source{};
    std::optional<Uuid> snapshot{};
    ReferenceSource reference{};
    // Its alternatives hold bare lap ids and no reference lap, which is why that lap is given
    // beside it.
    ReferencedSelection selection{};
    std::vector<telemetry::math::MathDefinition> math{};
    static const RecordSpec<ReferencedQuery>& spec();
};

struct CombinedOptimal {
    std::vector<OutingLaps> outings{};
    static const RecordSpec<CombinedOptimal>& spec();
};

struct CombinedOptimalChannels {
    std::vector<OutingLaps> outings{};
    // Has no lap list of its own; the laps come from outings.
    OptimalSamples selection{};
    static const RecordSpec<CombinedOptimalChannels>& spec();
};

}  // namespace kelvanor::application::records::lap_queries
