/*
 * Describes what to work out over laps: which laps, which channels, along which axis and which
 * slice of rows. Comparison, Optimal and Channels name their laps directly. The Referenced records
 * are the alternatives of ReferencedSelection and leave the reference lap to the query that
 * encloses them.
 */
#pragma once

// What a lap query works on: laps, channels, the sample axis and a page of rows.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"

namespace kelvanor::application::records::lap_queries {

enum class Axis : std::uint8_t { time, distance, track_distance };
// The parameter's type tells this overload apart from those for other enums.
const UnitEnumSpec& unit_enum_spec(Axis);

struct PredefinedChannel {
    std::string predefined{};
    static const RecordSpec<PredefinedChannel>& spec();
};

struct RecordedChannel {
    std::string system{};
    std::string name{};
    static const RecordSpec<RecordedChannel>& spec();
};

// One channel of a lap query, by its predefined name or its recorded system and name.
struct ChannelSelection {
    using Alternatives = std::variant<PredefinedChannel, RecordedChannel>;
    // Default construction gives the first alternative, a PredefinedChannel with an empty name. No
    // tag states the choice, so the fields given must tell the two apart: predefined alone, or
    // system with name.
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

struct Comparison {
    std::vector<Uuid> laps{};
    Uuid reference{};
    static const RecordSpec<Comparison>& spec();
};

struct Optimal {
    std::vector<Uuid> laps{};
    static const RecordSpec<Optimal>& spec();
};

struct Channels {
    std::vector<Uuid> laps{};
    // May be left out, unlike in Comparison; empty is distinct from a default Uuid.
    std::optional<Uuid> reference{};
    std::vector<ChannelSelection> channels{};
    Axis axis = Axis::time;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    static const RecordSpec<Channels>& spec();
};

struct OptimalSamples {
    std::vector<ChannelSelection> channels{};
    Axis axis = Axis::time;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::optional<Uuid> reference{};
    static const RecordSpec<OptimalSamples>& spec();
};

struct ReferencedChannels {
    std::vector<Uuid> laps{};
    std::vector<ChannelSelection> channels{};
    Axis axis = Axis::time;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    static const RecordSpec<ReferencedChannels>& spec();
};

struct ReferencedCompare {
    std::vector<Uuid> laps{};
    static const RecordSpec<ReferencedCompare>& spec();
};

struct ReferencedPreview {
    std::string script{};
    std::optional<std::string> path{};
    ::kelvanor::script_modules::ScriptModules modules{};
    Json settings{};  // kept as given for the operation
    std::optional<Uuid> lap{};
    // std::less<> lets a string_view be looked up without building a std::string, and entries
    // iterate in key order, not in the order given.
    std::map<std::string, script_queries::Binding, std::less<>> overrides{};
    std::uint64_t max_points = 0;
    static const RecordSpec<ReferencedPreview>& spec();
};

// The selection of a referenced query, tagged by `query`.
struct ReferencedSelection {
    using Alternatives = std::variant<ReferencedChannels, ReferencedCompare, ReferencedPreview>;
    // Holds an empty ReferencedChannels by default, as the first alternative; reordering the list
    // changes that default and each moved type's index().
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::lap_queries
