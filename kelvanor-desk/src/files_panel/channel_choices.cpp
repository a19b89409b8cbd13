// The Configure Channels dialog's choices and their rules, apart from its drawing.

#include <algorithm>

#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_checks.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::desk {

namespace {

using application::Json;
using telemetry::ConcreteUnit;
using telemetry::LabeledChannel;

// The enum value is the index into the table, so the rows must stay in enumerator order. A value
// past the end throws from at(), but a row out of place would quietly hand back another channel's
// rules.
const PredefinedChannelRow& row_of(LabeledChannel channel) {
    return predefined_channel_rows().at(static_cast<std::size_t>(channel));
}

bool offered(LabeledChannel channel, ConcreteUnit unit) {
    return telemetry::unit_allowed_for_kind(channel, unit);
}

std::optional<ConcreteUnit> file_unit_of(const telemetry::TelemetryFile& file,
                                         const telemetry::ChannelName& name) {
    return file.source_unit(name);
}

// A remembered choice names its channel by the name alone: the first of the file's channels with
// that name takes it, with the unit it was recorded in when the file leaves units to the user and
// that unit suits the role. A name the file lacks resolves to nothing.
std::expected<Json, std::string> resolve_remembered_channel(const ChannelRequest& request,
                                                            const SourceChannelDescriptor* channel,
                                                            const Json& source_settings) {
    if (channel == nullptr)
        return std::unexpected(std::string("The file records no channel of that name."));
    Json resolved = channel->description;
    // The description already holds the system and name. With the label, and perhaps a source
    // unit, it becomes the record that apply_remembered_channels reads back.
    resolved["label"] = request.settings.at("label");
    const Json& unit_text = request.settings.at("source_unit");
    // A missing source_units setting counts as false. In either case here the channel still
    // resolves, only without a unit.
    if (!source_settings.value("source_units", false) || unit_text.is_null())
        return resolved;
    const auto label = static_cast<LabeledChannel>(request.settings.at("label").get<int>());
    // A remembered unit that cannot be read or does not suit the role is left out rather than
    // failing the whole choice.
    if (auto unit = telemetry::unit_from_json(unit_text); unit && offered(label, *unit))
        resolved["source_unit"] = unit_text;
    return resolved;
}

void apply_remembered_time_unit(ChannelChoices& choices, const kui::App& app) {
    const auto* history = app.try_global<LabeledChannelHistoryEntity>();
    if (!history)
        return;
    // A file that leaves its time unit open starts with the one chosen last.
    const auto remembered_time = app.read(history->entity).pi_xls_time_unit;
    // Only an empty time unit is filled, so one read from the file wins over the remembered one.
    if (choices.requires_source_units && !choices.time_unit && remembered_time)
        choices.time_unit = static_cast<telemetry::TimeUnit>(*remembered_time);
}

// Each resolved remembered channel takes its role, when the file leaves that role unassigned.
void apply_remembered_channels(ChannelChoices& choices, const ChannelSlots& remembered) {
    for (const ResolvedChannel& slot : remembered) {
        // A slot that did not resolve is passed over, so one missing channel does not stop the
        // others from taking their roles.
        if (!slot)
            continue;
        const auto label = static_cast<LabeledChannel>(slot->at("label").get<int>());
        // Roles are looked up rather than created, so the assignments must already hold an entry
        // for each role that may be filled. remembered_channel_choices fills them first.
        auto it = choices.assignments.find(label);
        if (it == choices.assignments.end() ||
            it->second.kind != telemetry::LabeledChannelAssignment::Kind::None)
            continue;
        it->second = telemetry::LabeledChannelAssignment::remembered(telemetry::ChannelName(
            slot->at("system").get<std::string>(), slot->at("name").get<std::string>()));
        // The unit is present only if the resolver accepted it. Without it, the role waits for the
        // default that remembered_channel_choices may add later.
        if (const auto unit = slot->find("source_unit"); unit != slot->end())
            if (auto read = telemetry::unit_from_json(*unit))
                choices.source_units[label] = *read;
    }
}

}  // namespace

const std::vector<PredefinedChannelRow>& predefined_channel_rows() {
    using telemetry::AccelerationUnit;
    using telemetry::AngleUnit;
    using telemetry::AngularVelocityUnit;
    using telemetry::PercentageUnit;
    using telemetry::RpmUnit;
    // Keep the rows in the order of the enum, since row_of indexes by its value. Required rows
    // carry no default unit, while each of the others must have one because the code for them
    // dereferences it unchecked. Gear's ConcreteUnit::none() is such a default, not an empty
    // optional.
    static const std::vector<PredefinedChannelRow> rows = {
        {LabeledChannel::Speed, "Speed", "speed", true, std::nullopt},
        {LabeledChannel::Heading, "Heading", "heading", true, std::nullopt},
        {LabeledChannel::Latitude, "Latitude", "latitude", true, std::nullopt},
        {LabeledChannel::Longitude, "Longitude", "longitude", true, std::nullopt},
        {LabeledChannel::Distance, "Distance", "distance", true, std::nullopt},
        {LabeledChannel::Throttle, "Throttle", "throttle", false, PercentageUnit::Percent},
        {LabeledChannel::Brake, "Brake", "brake", false, PercentageUnit::Percent},
        {LabeledChannel::SteeringAngle, "Steering Angle", "steering-angle", false,
         AngleUnit::Degrees},
        {LabeledChannel::Clutch, "Clutch", "clutch", false, PercentageUnit::Percent},
        {LabeledChannel::Gear, "Gear", "gear", false, ConcreteUnit::none()},
        {LabeledChannel::Rpm, "RPM", "rpm", false, RpmUnit::RevolutionsPerMinute},
        {LabeledChannel::LongitudinalG, "Longitudinal G", "longitudinal-g", false,
         AccelerationUnit::GForce},
        {LabeledChannel::LateralG, "Lateral G", "lateral-g", false, AccelerationUnit::GForce},
        {LabeledChannel::YawRate, "Yaw Rate", "yaw-rate", false,
         AngularVelocityUnit::DegreesPerSecond},
        {LabeledChannel::VerticalG, "Vertical G", "vertical-g", false, AccelerationUnit::GForce},
    };
    return rows;
}

// A role missing from the map and a role set to None both count as unassigned.
bool ChannelChoices::assigned(LabeledChannel channel) const {
    auto it = assignments.find(channel);
    return it != assignments.end() &&
           it->second.kind != telemetry::LabeledChannelAssignment::Kind::None;
}

// Records a pick for a role and settles its unit in the same step. When units are required, the
// file's own unit comes first, then the one chosen before, then the row's default, and the first
// two must suit the role. With neither at hand, Throttle gets Percent, while Speed, a required
// role, is left without a unit.
void ChannelChoices::select_channel(LabeledChannel channel,
                                    std::optional<telemetry::ChannelName> choice,
                                    const telemetry::TelemetryFile& file) {
    // Erasing before appending keeps each channel in the list once, with the latest edit last:
    // editing Speed, Brake, Speed leaves Brake, Speed.
    std::erase(edited_channels, channel);
    edited_channels.push_back(channel);
    if (!choice) {
        // The unit goes with the channel; if it stayed, the next pick for this role could take it
        // up as the unit chosen before.
        source_units.erase(channel);
        assignments[channel] = telemetry::LabeledChannelAssignment::none();
        return;
    }
    if (requires_source_units) {
        auto current = source_units.find(channel);
        if (auto recorded = file_unit_of(file, *choice); recorded && offered(channel, *recorded))
            source_units[channel] = *recorded;
        else if (current != source_units.end() && offered(channel, current->second))
            ;  // the unit chosen before still fits
        else if (row_of(channel).required)
            source_units.erase(channel);
        else
            source_units[channel] = *row_of(channel).default_unit;
    }
    assignments[channel] = telemetry::LabeledChannelAssignment::explicit_choice(*choice);
}

void ChannelChoices::select_source_unit(LabeledChannel channel, std::optional<ConcreteUnit> unit) {
    std::erase(edited_channels, channel);
    edited_channels.push_back(channel);
    // Setting a unit also turns the current assignment into an explicit choice of the same
    // channel, even if it came from the file or from memory. Testing assigned() first keeps
    // operator[] from adding an entry for a role that has none.
    if (auto name = assigned(channel) ? assignments[channel].channel_name() : std::nullopt)
        assignments[channel] = telemetry::LabeledChannelAssignment::explicit_choice(*name);
    if (unit)
        source_units[channel] = *unit;
    else
        source_units.erase(channel);
}

void ChannelChoices::select_time_unit(std::optional<telemetry::TimeUnit> unit) {
    time_unit = unit;
}

bool ChannelChoices::complete() const {
    return telemetry::import_choices_complete(assignments, time_unit, source_units,
                                              requires_source_units);
}

telemetry::Configuration ChannelChoices::configuration() const {
    telemetry::Configuration configuration;
    configuration.assignments = telemetry::complete_assignments(assignments);
    // A unit can be held for a role with no channel, since select_source_unit stores it either
    // way. Such units are left out of the configuration.
    for (const auto& [channel, unit] : source_units)
        if (assigned(channel))
            configuration.source_units.emplace(channel, unit);
    configuration.time_unit = time_unit;
    configuration.requires_source_units = requires_source_units;
    return configuration;
}

ChannelSourceRequest remembered_channels_request(const telemetry::TelemetryFile& file,
                                                 const kui::App& app) {
    // The resolver never sees the file, so whether units are left to the user reaches it through
    // source_settings.
    ChannelSourceRequest request{.requests = {},
                                 .descriptors = {},
                                 .source_settings = Json{{"source_units", file.has_source_units()}},
                                 .resolve = resolve_remembered_channel};
    const auto* history = app.try_global<LabeledChannelHistoryEntity>();
    // Without a history there are no requests, and so nothing to resolve, but the settings and the
    // resolver are still filled in.
    if (!history)
        return request;
    std::vector<std::string> names;
    for (telemetry::ChannelName& channel : file.channels()) {
        names.push_back(channel.name);
        // The system is kept inside the description because remembered choices carry just a name;
        // the full ChannelName is rebuilt from it once a slot resolves.
        request.descriptors.push_back(
            {.name = channel.name,
             .description = Json{{"system", std::move(channel.system)}, {"name", channel.name}}});
    }
    // The label travels as the enum's integer, and both the resolver and apply_remembered_channels
    // cast it back, so the three must agree on this form.
    for (auto& [label, remembered] : app.read(history->entity).suggest(names))
        request.requests.push_back(
            {.channel = std::move(remembered.first),
             .settings = Json{{"label", static_cast<int>(label)},
                              {"source_unit", std::move(remembered.second)}}});
    return request;
}

// Builds the starting choices in layers: what the file says, then what is remembered, then
// defaults. Each later layer fills only what is still open, so their order decides which one wins.
// A null remembered leaves out the remembered time unit as well as the channels.
ChannelChoices remembered_channel_choices(const telemetry::TelemetryFile& file,
                                          const ChannelSlots* remembered, const kui::App& app) {
    ChannelChoices choices;
    choices.assignments = telemetry::complete_assignments(file.labeled_assignments());
    choices.requires_source_units = file.has_source_units();
    choices.time_unit = file.source_time_unit();
    for (const auto& [channel, assignment] : choices.assignments) {
        auto name = assignment.channel_name();
        if (!name)
            continue;
        // A recorded unit that the role does not allow is not stored, which leaves the place open
        // for a default below.
        if (auto unit = file_unit_of(file, *name); unit && offered(channel, *unit))
            choices.source_units[channel] = *unit;
    }
    if (remembered) {
        apply_remembered_channels(choices, *remembered);
        apply_remembered_time_unit(choices, app);
    }
    if (choices.requires_source_units) {
        // This must follow the remembered time unit, which is applied only while none is set; with
        // Seconds filled in earlier, the remembered one would never be used.
        if (file.source() == telemetry::TelemetrySource::Pi && !choices.time_unit)
            choices.time_unit = telemetry::TimeUnit::Seconds;
        // Required roles are skipped because they have no default to give. An assigned Rpm without
        // a unit becomes RevolutionsPerMinute, while an assigned Speed without one stays open.
        for (const auto& row : predefined_channel_rows())
            if (!row.required && choices.assigned(row.channel) &&
                !choices.source_units.contains(row.channel))
                choices.source_units[row.channel] = *row.default_unit;
    }
    return choices;
}

ChannelChoices initial_channel_choices(const telemetry::TelemetryFile& file, bool apply_remembered,
                                       const kui::App& app) {
    // Null differs from an empty set of slots: with empty slots the remembered time unit can still
    // be applied.
    if (!apply_remembered)
        return remembered_channel_choices(file, nullptr, app);
    const ChannelSourceRequest request = remembered_channels_request(file, app);
    const ChannelSlots slots = resolve_channel_requests(request.requests, request.descriptors,
                                                        request.source_settings, request.resolve);
    return remembered_channel_choices(file, &slots, app);
}

// The answer rests on the kind of source alone, not on whether the file's choices are already
// complete.
bool needs_channel_configuration(const telemetry::TelemetryFile& file) {
    const auto source = file.source();
    return source == telemetry::TelemetrySource::Csv || source == telemetry::TelemetrySource::Vbo ||
           source == telemetry::TelemetrySource::Pi;
}

}  // namespace kelvanor::desk
