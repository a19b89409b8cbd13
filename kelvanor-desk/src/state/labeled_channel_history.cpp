/*
 * Remembers which file channel was chosen for each label, newest first, and suggests those choices
 * for another file's channels. remember_channel_mappings records into an entity registered with
 * PersistentStorage and notifies its observers, while suggest walks the same list. The specs and
 * LabeledChannelKind give the history its JSON form. install_labeled_channel_history has to run
 * first, because it sets the global that remember_channel_mappings reads.
 */
#include "kelvanor-desk/state/labeled_channel_history.hpp"

#include <algorithm>
#include <unordered_set>

#include "kelvanor-desk/persistence/persistent_storage.hpp"

namespace kelvanor::desk {
namespace {

using application::field;
namespace kinds = application::kinds;

}  // namespace

const application::UnitEnumSpec& unit_enum_spec(PiTimeUnit) {
    static const application::UnitEnumSpec spec{
        .name = "PiTimeUnit",
        .identity = "kelvanor_desk::globals::labeled_channels::PiTimeUnit",
        .names = {"Microseconds", "Milliseconds", "Seconds", "Minutes"}};
    return spec;
}

application::ReadResult LabeledChannelKind::read(const Json& value, Value& out,
                                                 const application::ReadContext&) {
    if (!value.is_string())
        return std::unexpected(application::invalid_type_text(value, "enum LabeledChannel"));
    // A name that matches no label fails the read and leaves out untouched.
    const auto label = telemetry::labeled_channel_from_name(value.get<std::string>());
    if (!label)
        return std::unexpected("unknown variant `" + value.get<std::string>() + "`");
    out = *label;
    return {};
}

Json LabeledChannelKind::write(const Value& value) {
    return std::string(telemetry::labeled_channel_name(value));
}

application::SchemaType LabeledChannelKind::schema_type() {
    return {"LabeledChannel", "telemetry_lib::LabeledChannel", false,
            [](application::SchemaGenerator&) {
                Json names = Json::array();
                // Built from the full label list and with the same name function as write, so the
                // schema lists the spellings that write produces.
                for (const auto label : telemetry::all_labeled_channels)
                    names.push_back(std::string(telemetry::labeled_channel_name(label)));
                return Json{{"type", "string"}, {"enum", std::move(names)}};
            }};
}

const application::RecordSpec<RememberedChannelChoice>& RememberedChannelChoice::spec() {
    using C = RememberedChannelChoice;
    // Unknown keys are skipped, so a saved choice with extra keys still reads.
    static const auto spec = application::declare_record<C>(
        {.name = "RememberedChannelChoice",
         .identity = "kelvanor_desk::globals::labeled_channels::RememberedChannelChoice",
         .unknown_keys = application::UnknownKeys::skip},
        {field<&C::label, LabeledChannelKind>("label"),
         field<&C::channel_name, kinds::Text>("channel_name"),
         field<&C::source_unit, kinds::AnyValue>("source_unit", {.defaulted = true})});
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

void LabeledChannelHistory::record(const std::vector<ChannelMapping>& mappings,
                                   std::optional<PiTimeUnit> time_unit) {
    for (const auto& mapping : mappings) {
        // Erasing first keeps a single entry per pair of label and channel name, and the new entry
        // carries the latest source unit.
        std::erase_if(choices, [&](const RememberedChannelChoice& choice) {
            return choice.label == mapping.label && choice.channel_name == mapping.channel_name;
        });
        // Each mapping goes to the front, so the last one given ends up first. For one label with
        // the history [A], recording B and then A gives [B, A] and then [A, B].
        choices.insert(choices.begin(), {.label = mapping.label,
                                         .channel_name = mapping.channel_name,
                                         .source_unit = mapping.source_unit});
    }
    // Without a time unit the remembered one stays as it was.
    if (time_unit)
        pi_xls_time_unit = time_unit;
}

std::map<telemetry::LabeledChannel, std::pair<std::string, Json>> LabeledChannelHistory::suggest(
    const std::vector<std::string>& file_channels) const {
    const std::unordered_set<std::string> in_file(file_channels.begin(), file_channels.end());
    std::map<telemetry::LabeledChannel, std::pair<std::string, Json>> suggested;
    for (const auto& choice : choices) {
        // The list is newest first, so the first choice that fits wins and older ones for that
        // label are passed over. If a label's choices are v2 and then v1 and the file has only v1,
        // v2 is skipped and v1 is suggested.
        if (suggested.contains(choice.label) || !in_file.contains(choice.channel_name))
            continue;
        suggested.emplace(choice.label, std::pair{choice.channel_name, choice.source_unit});
    }
    return suggested;
}

void install_labeled_channel_history(kui::App& app) {
    auto entity = app.global_mut<PersistentStorage>().register_entity<LabeledChannelHistory>(
        labeled_channel_history_key, app);
    app.set_global(LabeledChannelHistoryEntity{entity});
}

void remember_channel_mappings(kui::App& app, const std::vector<ChannelMapping>& mappings,
                               std::optional<PiTimeUnit> time_unit) {
    // With nothing to record, the entity is left alone and its observers are not notified.
    if (mappings.empty() && !time_unit)
        return;
    app.update(app.global<LabeledChannelHistoryEntity>().entity,
               [&](LabeledChannelHistory& history, kui::Context<LabeledChannelHistory>& cx) {
                   history.record(mappings, time_unit);
                   cx.notify();
               });
}

}  // namespace kelvanor::desk
