#include "kelvanor-desk/events/detector_refresh.hpp"

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
namespace ss = application::records::script_settings;
namespace saved = application::records::workspace_document;

constexpr std::string_view events_key = "events";

// The record of the first entry named `name`; none when that entry is no usable event script
// (a named entry ends the search: it is never looked for by source).
std::optional<ts::ScriptedMathChannel> record_by_name(const std::string& name,
                                                      const LibraryEntries& library) {
    const auto named = std::find_if(library.begin(), library.end(), [&](const auto& entry) {
        return entry && entry->file_name == name;
    });
    if (named == library.end())
        return std::nullopt;
    return script_record_from_library_entry(**named);
}

// The record of the first entry with the same source that is a usable event script: an entry of
// another kind sharing the text does not hide the event script's new name further on.
std::optional<ts::ScriptedMathChannel> record_by_source(const ts::ScriptedMathChannel& embedded,
                                                        const LibraryEntries& library) {
    for (const auto& entry : library) {
        if (!entry || *entry->source != *embedded.source)
            continue;
        if (auto record = script_record_from_library_entry(*entry))
            return record;
    }
    return std::nullopt;
}

bool named_in(const std::string& name, const LibraryEntries& library) {
    return std::any_of(library.begin(), library.end(),
                       [&](const auto& entry) { return entry && entry->file_name == name; });
}

// The library's record for the detector, or none when the detector stays as it is.
std::optional<ts::ScriptedMathChannel> library_record(const ss::SavedDetector& detector,
                                                      const LibraryEntries& library) {
    if (!detector.script_name || library.empty())
        return std::nullopt;
    if (named_in(*detector.script_name, library))
        return record_by_name(*detector.script_name, library);
    if (!detector.script)
        return std::nullopt;
    return record_by_source(*detector.script, library);
}

}  // namespace

std::optional<ts::ScriptedMathChannel> script_record_from_library_entry(
    const LibraryScript& entry) {
    if (!entry.meta || entry.meta->kind != ts::ScriptKind::Events)
        return std::nullopt;
    return ts::ScriptedMathChannel::from_declaration(*entry.meta, *entry.source, entry.file_name)
        .with_modules(entry.modules);
}

std::optional<saved::PageEventConfig> refresh_detector_scripts(
    const saved::PageEventConfig& configuration, const LibraryEntries& library) {
    std::vector<ss::SavedDetector> detectors;
    detectors.reserve(configuration.detectors.size());
    bool changed = false;
    for (const ss::SavedDetector& detector : configuration.detectors) {
        ss::SavedDetector refreshed = detector;
        auto record = library_record(detector, library);
        if (record && (!detector.script || !(*detector.script == *record))) {
            refreshed.script_name = std::optional<std::string>(record->file_name_text());
            refreshed.script = std::move(*record);
            changed = true;
        }
        detectors.push_back(std::move(refreshed));
    }
    if (!changed)
        return std::nullopt;
    saved::PageEventConfig result;
    result.detectors = std::move(detectors);
    result.show_markers = configuration.show_markers;
    result.marker_filter = configuration.marker_filter;
    return result;
}

std::optional<saved::PageEventConfig> refresh_detector_scripts(
    const saved::PageEventConfig& configuration, const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr || configuration.detectors.empty())
        return std::nullopt;
    const LibraryScripts& library = registry->entity.read(app).scripts;
    return library ? refresh_detector_scripts(configuration, *library) : std::nullopt;
}

std::optional<application::Json> refresh_detector_scripts_in_record(
    const application::Json& page_record, const kui::App& app) {
    using Events = application::Record<saved::PageEventConfig>;
    const auto events = page_record.find(std::string(events_key));
    if (events == page_record.end())
        return std::nullopt;  // a page without detectors
    const auto configuration = application::read_value<Events>(application::Json(*events));
    if (!configuration)
        return std::nullopt;  // a record the page would not read either is left to its reader
    auto refreshed = refresh_detector_scripts(*configuration, app);
    if (!refreshed)
        return std::nullopt;
    application::Json record = page_record;
    record[std::string(events_key)] = application::write_value<Events>(*refreshed);
    return record;
}

}  // namespace kelvanor::desk
