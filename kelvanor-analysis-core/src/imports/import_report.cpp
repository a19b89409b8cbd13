/*
 * Builds the JSON report a client reads to configure an import: file facts, label mappings,
 * missing items and one page of selectable channels. build_import_report takes rows and missing
 * entries from build_import_mappings, adds the time unit's own requirement, then pages through the
 * list from import_channel_choices. Offsets and counts refer to that filtered list, not to the
 * file's full catalog.
 */
#include "kelvanor-analysis-core/imports/import_report.hpp"

#include <algorithm>
#include <cstdio>

#include "kelvanor-analysis-core/imports/import_mappings.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// Counts the leading required labels of all_labeled_channels and must equal the constant in
// import_mappings.cpp.
constexpr std::size_t required_labels = 5;

// RFC 3339 in UTC, with 3, 6 or 9 fraction digits when there is a fraction.
std::string rfc3339_text(const telemetry::DateTime& time) {
    // For example, 3661 seconds of the day gives 01:01:01.
    const unsigned hours = time.seconds_of_day / 3600;
    const unsigned minutes = time.seconds_of_day / 60 % 60;
    const unsigned seconds = time.seconds_of_day % 60;
    char text[48];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", time.year,
                               unsigned{time.month}, unsigned{time.day}, hours, minutes, seconds);
    if (time.nanoseconds != 0) {
        const auto at = static_cast<std::size_t>(length);
        // Picks the shortest form that loses nothing: 500,000,000 ns gives .500, 1,500,000 ns
        // gives .001500 and 1,500 ns gives .000001500.
        if (time.nanoseconds % 1'000'000 == 0) {
            length +=
                std::snprintf(text + at, sizeof text - at, ".%03u", time.nanoseconds / 1'000'000);
        } else if (time.nanoseconds % 1'000 == 0) {
            length += std::snprintf(text + at, sizeof text - at, ".%06u", time.nanoseconds / 1'000);
        } else {
            length += std::snprintf(text + at, sizeof text - at, ".%09u", time.nanoseconds);
        }
    }
    return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

// The sources whose channels the desktop program configures in its own dialog.
bool has_native_configuration_dialog(telemetry::TelemetrySource source) {
    using telemetry::TelemetrySource;
    return source == TelemetrySource::Vbo || source == TelemetrySource::Pi ||
           source == TelemetrySource::Csv;
}

Json channel_choice_entry(const telemetry::TelemetryFile& file,
                          const telemetry::ChannelCatalogEntry& channel) {
    const auto source_unit = file.source_unit(channel.name);
    Json entry = Json::object();
    entry["source_unit"] = source_unit ? unit_choice(*source_unit) : Json(nullptr);
    entry["channel"] = telemetry::channel_name_to_json(channel.name);
    entry["canonical_unit"] = telemetry::canonical_unit_to_json(channel.unit);
    // Every kind other than Int is reported as float.
    entry["value_type"] = channel.kind == telemetry::ChannelType::Int ? "int" : "float";
    return entry;
}

Json channel_page(const telemetry::TelemetryFile& file,
                  const std::vector<telemetry::ChannelCatalogEntry>& choices, std::uint64_t offset,
                  std::uint64_t limit) {
    Json page = Json::array();
    // Needs offset <= choices.size(), which build_import_report checks first; otherwise the
    // unsigned subtraction would wrap. Taking the minimum with the remainder also keeps a huge
    // limit from overflowing the sum: with 10 choices, offset 8 and limit 5, end is 8 + min(5, 2)
    // = 10.
    const std::uint64_t end = offset + std::min<std::uint64_t>(limit, choices.size() - offset);
    for (std::uint64_t i = offset; i < end; ++i) {
        page.push_back(channel_choice_entry(file, choices[i]));
    }
    return page;
}

}  // namespace

// Starts from the file's catalog and removes channels that the file names as mandatory for a
// required label while that label has no assignment. A mandatory channel whose label is assigned
// stays selectable, and the catalog order is kept.
std::vector<telemetry::ChannelCatalogEntry> import_channel_choices(
    const telemetry::TelemetryFile& file) {
    const telemetry::MandatoryChannelNames names = file.mandatory_channel_names();
    const telemetry::LabeledAssignments assignments = file.labeled_assignments();
    std::vector<telemetry::ChannelName> hidden;
    for (std::size_t index = 0; index < required_labels; ++index) {
        const telemetry::LabeledChannel label = telemetry::all_labeled_channels[index];
        const auto assigned = assignments.find(label);
        const bool unassigned =
            assigned == assignments.end() ||
            assigned->second.kind == telemetry::LabeledChannelAssignment::Kind::None;
        if (unassigned && names.get(label)) {
            hidden.push_back(*names.get(label));
        }
    }
    std::vector<telemetry::ChannelCatalogEntry> choices = file.channel_catalog();
    std::erase_if(choices, [&](const telemetry::ChannelCatalogEntry& channel) {
        return std::find(hidden.begin(), hidden.end(), channel.name) != hidden.end();
    });
    return choices;
}

std::expected<Json, ApplicationError> build_import_report(const telemetry::TelemetryFile& file,
                                                          std::uint64_t offset,
                                                          std::uint64_t limit) {
    const telemetry::Configuration configuration = telemetry::Configuration::of_file(file);
    ImportMappings mappings = build_import_mappings(file);
    const auto time_unit = file.source_time_unit();
    // The time unit is not a labeled channel, so build_import_mappings does not cover it. Its
    // entry has the same shape as the others and comes after them.
    if (!time_unit && configuration.requires_source_units) {
        Json time = Json::object();
        time["label"] = "Time";
        time["requirement"] = "source_unit";
        mappings.missing.push_back(std::move(time));
    }
    const std::vector<telemetry::ChannelCatalogEntry> choices = import_channel_choices(file);
    // An offset equal to the count is accepted and gives an empty page with a null next_offset.
    if (offset > choices.size()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "Channel offset exceeds the available choices."));
    }
    Json channels = channel_page(file, choices, offset, limit);
    // Taken from the page's real length, and before channels is moved into the report. With 10
    // choices, offset 8 and limit 5 the page holds 2, next is 10 and next_offset becomes null;
    // with limit 1 it would be 9.
    const std::uint64_t next = offset + channels.size();
    // Both status and configuration_complete come from this one result, so they cannot disagree;
    // the missing list is gathered separately.
    const bool complete = telemetry::configuration_roles_valid(configuration);
    const auto start = file.start_time();
    Json report = Json::object();
    report["name"] = file.display_name() ? Json(*file.display_name()) : Json(nullptr);
    report["source"] = telemetry::telemetry_source_to_json(file.source());
    report["sample_count"] = file.sample_count();
    report["absolute_recording_start"] = start ? Json(rfc3339_text(*start)) : Json(nullptr);
    report["status"] = complete ? "identified" : "requires_configuration";
    report["configuration_complete"] = complete;
    report["native_configuration_dialog"] = has_native_configuration_dialog(file.source());
    report["requires_source_units"] = configuration.requires_source_units;
    report["missing"] = std::move(mappings.missing);
    report["mappings"] = std::move(mappings.rows);
    report["time_source_unit"] =
        time_unit ? unit_choice(telemetry::ConcreteUnit(*time_unit)) : Json(nullptr);
    report["allowed_time_units"] = allowed_time_units();
    report["channels"] = std::move(channels);
    // The total over all pages, not the length of this one.
    report["channel_count"] = choices.size();
    report["offset"] = offset;
    report["next_offset"] = next < choices.size() ? Json(next) : Json(nullptr);
    return report;
}

}  // namespace kelvanor::analysis
