/*
 * Remembers which file channel was mapped to each label and suggests those choices for another
 * file. The history is an entity registered with persistent storage, and the record specs here
 * define its saved form. Recording keeps the list newest first, and suggesting walks it from the
 * front, so the order of the list alone decides which choice wins.
 */
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"

#include <algorithm>
#include <unordered_set>

#include "kelvanor-application/records/channels/import_mapping_records.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;
using SourceUnit = kinds::Optional<application::records::units::ConcreteUnit>;

// The source unit is kept in its JSON form, but only a unit (or null) reads.
struct SourceUnitKind : kinds::AnyValue {
    static application::ReadResult read(Json& value, Json& out,
                                        const application::ReadContext& context) {
        // The unit's reader takes what it reads, so it checks a copy of the form that is kept.
        Json checked = value;
        // Filled only to check the value, then dropped; what is stored is the JSON itself.
        SourceUnit::Value unit;
        if (auto read = SourceUnit::read(checked, unit, context); !read)
            return read;
        // Moved only after the check passes, so a failed read leaves both value and out as they
        // were.
        out = std::move(value);
        return {};
    }
    // Describes what read accepts, a unit or null, although the field holds free JSON.
    static application::SchemaType schema_type() { return SourceUnit::schema_type(); }
};

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(PiTimeUnit) {
    // Static, so the returned reference stays valid after the call; the record specs below do the
    // same.
    static const application::UnitEnumSpec spec{
        .name = "PiTimeUnit",
        .identity = "kelvanor_desk::globals::labeled_channels::PiTimeUnit",
        .names = {"Microseconds", "Milliseconds", "Seconds", "Minutes"}};
    return spec;
}

const application::RecordSpec<RememberedChannelChoice>& RememberedChannelChoice::spec() {
    using C = RememberedChannelChoice;
    static const auto spec = application::declare_record<C>(
        {.name = "RememberedChannelChoice",
         .identity = "kelvanor_desk::globals::labeled_channels::RememberedChannelChoice",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&C::label, application::records::channels::LabeledChannel>("label"),
         field<&C::channel_name, kinds::Text>("channel_name"),
         field<&C::source_unit, SourceUnitKind>("source_unit", {.defaulted = true})});
    return spec;
}

const application::RecordSpec<LabeledChannelHistory>& LabeledChannelHistory::spec() {
    using H = LabeledChannelHistory;
    static const auto spec = application::declare_record<H>(
        {.name = "LabeledChannelHistory",
         .identity = "kelvanor_desk::globals::labeled_channels::LabeledChannelHistory",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&H::choices, kinds::List<application::Record<RememberedChannelChoice>>>(
             "choices", {.defaulted = true}),
         field<&H::pi_xls_time_unit, kinds::Optional<application::UnitEnum<PiTimeUnit>>>(
             "pi_xls_time_unit", {.defaulted = true})});
    return spec;
}

// Puts each mapping at the front, so the last one given ends up first. Recording A→x and then B→y
// onto [A→x, A→z] gives [B→y, A→x, A→z].
void LabeledChannelHistory::record(const std::vector<ChannelMapping>& mappings,
                                   std::optional<PiTimeUnit> time_unit) {
    for (const auto& mapping : mappings) {
        // The unit is not compared, so the same label and channel with a new unit replaces the old
        // entry. A different channel for the label stays further back, as a fallback for files
        // that lack the newer one.
        std::erase_if(choices, [&](const RememberedChannelChoice& choice) {
            return choice.label == mapping.label && choice.channel_name == mapping.channel_name;
        });
        choices.insert(choices.begin(), {.label = mapping.label,
                                         .channel_name = mapping.channel_name,
                                         .source_unit = mapping.source_unit});
    }
    // No time unit means keep the remembered one, not clear it.
    if (time_unit)
        pi_xls_time_unit = time_unit;
}

std::map<telemetry::LabeledChannel, std::pair<std::string, Json>> LabeledChannelHistory::suggest(
    const std::vector<std::string>& file_channels) const {
    const std::unordered_set<std::string> in_file(file_channels.begin(), file_channels.end());
    std::map<telemetry::LabeledChannel, std::pair<std::string, Json>> suggested;
    for (const auto& choice : choices) {
        // The first match for a label is its newest usable one, and later ones are skipped. With
        // [A→x, A→z, B→x], a file holding only z gets A→z, while one holding x and z gets A→x and
        // B→x: one channel may serve two labels.
        if (suggested.contains(choice.label) || !in_file.contains(choice.channel_name))
            continue;
        suggested.emplace(choice.label, std::pair{choice.channel_name, choice.source_unit});
    }
    return suggested;
}

// Needs the PersistentStorage global to be in place, and must itself run before
// remember_channel_mappings, which reads the global set here.
void install_labeled_channel_history(kui::App& app) {
    auto entity = app.global_mut<PersistentStorage>().register_entity<LabeledChannelHistory>(
        labeled_channel_history_key, app);
    app.set_global(LabeledChannelHistoryEntity{entity});
}

void remember_channel_mappings(kui::App& app, const std::vector<ChannelMapping>& mappings,
                               std::optional<PiTimeUnit> time_unit) {
    // With nothing to remember, it returns before the update, so no change is announced.
    if (mappings.empty() && !time_unit)
        return;
    app.update(app.global<LabeledChannelHistoryEntity>().entity,
               [&](LabeledChannelHistory& history, kui::Context<LabeledChannelHistory>& cx) {
                   history.record(mappings, time_unit);
                   cx.notify();
               });
}

}  // namespace kelvanor::desk
