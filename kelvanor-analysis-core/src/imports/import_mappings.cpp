/*
 * Describes as JSON how a file's channels map to the known labels and what is still missing.
 * build_import_mappings walks all_labeled_channels in order, producing one row per label and at
 * most one missing entry for it. unit_choice gives units the same shape here and in the import
 * report.
 */
#include "kelvanor-analysis-core/imports/import_mappings.hpp"

#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// The first five entries of all_labeled_channels are the required ones, so that array's order
// matters. import_report.cpp keeps its own constant of the same value, and the two must agree.
constexpr std::size_t required_labels = 5;

const char* assignment_text(telemetry::LabeledChannelAssignment::Kind kind) {
    using Kind = telemetry::LabeledChannelAssignment::Kind;
    switch (kind) {
        case Kind::Defined:
            return "defined";
        case Kind::Explicit:
            return "explicit";
        case Kind::Remembered:
            return "remembered";
        case Kind::None:
            break;
    }
    // Reached for None, which is also what the row builder passes when a label has no assignment
    // at all.
    return "unavailable";
}

Json requirement(const std::string& label, const char* what) {
    Json entry = Json::object();
    entry["label"] = label;
    entry["requirement"] = what;
    return entry;
}

}  // namespace

Json unit_choice(telemetry::ConcreteUnit unit) {
    Json choice = Json::object();
    choice["value"] = telemetry::unit_to_json(unit);
    choice["label"] = std::string(unit.symbol());
    choice["family"] = telemetry::canonical_unit_to_json(unit.kind());
    return choice;
}

Json allowed_time_units() {
    Json units = Json::array();
    for (telemetry::TimeUnit unit :
         {telemetry::TimeUnit::Microseconds, telemetry::TimeUnit::Milliseconds,
          telemetry::TimeUnit::Seconds, telemetry::TimeUnit::Minutes}) {
        units.push_back(unit_choice(telemetry::ConcreteUnit(unit)));
    }
    return units;
}

ImportMappings build_import_mappings(const telemetry::TelemetryFile& file) {
    const telemetry::Configuration configuration = telemetry::Configuration::of_file(file);
    ImportMappings mappings;
    for (std::size_t index = 0; index < telemetry::all_labeled_channels.size(); ++index) {
        const telemetry::LabeledChannel label = telemetry::all_labeled_channels[index];
        const std::string label_text = telemetry::labeled_channel_to_json(label).get<std::string>();
        const bool required = index < required_labels;
        const auto assigned = configuration.assignments.find(label);
        // An absent assignment and one of kind None are treated alike.
        const bool has_channel =
            assigned != configuration.assignments.end() &&
            assigned->second.kind != telemetry::LabeledChannelAssignment::Kind::None;
        Json source_unit = nullptr;
        if (has_channel) {
            const auto unit = configuration.source_units.find(label);
            // A unit that does not fit the label is handled as if none were known. It is reported
            // missing only when the configuration requires source units; otherwise the row just
            // carries null.
            if (unit != configuration.source_units.end() &&
                telemetry::unit_allowed_for_kind(label, unit->second)) {
                source_unit = unit_choice(unit->second);
            } else if (configuration.requires_source_units) {
                mappings.missing.push_back(requirement(label_text, "source_unit"));
            }
        } else if (required) {
            mappings.missing.push_back(requirement(label_text, "channel"));
        }
        Json allowed = Json::array();
        for (telemetry::ConcreteUnit unit : telemetry::allowed_units_for_kind(label)) {
            allowed.push_back(unit_choice(unit));
        }
        Json row = Json::object();
        row["label"] = label_text;
        row["name"] = std::string(telemetry::labeled_channel_label(label));
        row["required"] = required;
        // assigned may be the end iterator, so it is dereferenced only when has_channel holds.
        row["channel"] =
            has_channel ? telemetry::channel_name_to_json(assigned->second.channel) : Json(nullptr);
        row["assignment"] = assignment_text(
            has_channel ? assigned->second.kind : telemetry::LabeledChannelAssignment::Kind::None);
        row["value_type"] = required ? "float" : "any";
        row["source_unit"] = std::move(source_unit);
        row["allowed_source_units"] = std::move(allowed);
        mappings.rows.push_back(std::move(row));
    }
    return mappings;
}

}  // namespace kelvanor::analysis
