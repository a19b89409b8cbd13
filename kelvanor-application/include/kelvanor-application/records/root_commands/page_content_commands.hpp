#pragma once

// The arguments of the revision-checked commands on a page's content beside
// its plots: event detectors and markers, setting overrides, moves of rows
// and widgets to another page, the page configuration read and the detector
// event query, and the events part of a page composition. Every record
// refuses keys it does not declare.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application::records::root_commands {

using script_settings::DetectorConfiguration;
using script_settings::EventScript;
using widgets::EventFilter;

struct AddDetector {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    EventScript script{};
    bool enabled = true;
    std::optional<std::uint64_t> index{};
    static const RecordSpec<AddDetector>& spec();
};

// At least one of `enabled` and `script` is given; the command checks that.
struct ConfigureDetector {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    Uuid target{};
    std::optional<bool> enabled{};
    std::optional<EventScript> script{};
    static const RecordSpec<ConfigureDetector>& spec();
};

struct Markers {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::optional<bool> show_markers{};
    std::optional<std::vector<EventFilter>> filters{};  // a given list replaces the markers' whole
    static const RecordSpec<Markers>& spec();
};

struct ReorderDetectors {
    std::uint64_t expected_revision = 0;
    Uuid page{};
    std::vector<Uuid> order{};
    static const RecordSpec<ReorderDetectors>& spec();
};

// A plot or a whole widget row moved to another page.
struct MoveRow {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    Uuid page{};
    std::uint64_t index = 0;
    static const RecordSpec<MoveRow>& spec();
};

struct MoveWidget {
    std::uint64_t expected_revision = 0;
    Uuid target{};
    Uuid page{};
    std::optional<Uuid> row{};
    std::optional<std::uint64_t> index{};
    static const RecordSpec<MoveWidget>& spec();
};

enum class Detail { full, summary };
const UnitEnumSpec& unit_enum_spec(Detail);

struct ReadPage {
    Uuid page{};
    std::optional<std::uint64_t> expected_revision{};
    Detail detail = Detail::full;
    static const RecordSpec<ReadPage>& spec();
};

// The reference lap of a detector query: a lap identity, or a lap of a source.
struct Reference {
    using Alternatives = std::variant<Uuid, lap_queries::ReferenceSource>;
    Alternatives value;
    static const UntaggedEnumSpec<Alternatives>& spec();
};

// The events a page's detector finds in one recorded source.
struct Query {
    Uuid page{};
    Uuid detector{};
    std::uint64_t expected_revision = 0;
    Uuid source{};
    std::optional<Uuid> snapshot{};
    std::optional<Reference> reference{};
    double start = 0;
    double end = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<EventFilter> filters{};  // alternatives: an event passes when one admits it
    static const RecordSpec<Query>& spec();
};

// The events part of a page composition.
struct Events {
    bool show_markers = false;
    std::vector<EventFilter> filters{};
    std::vector<DetectorConfiguration> detectors{};
    static const RecordSpec<Events>& spec();
};

}  // namespace kelvanor::application::records::root_commands
