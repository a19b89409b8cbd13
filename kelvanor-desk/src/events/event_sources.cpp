/*
 * Gathers the places events come from: each loaded outing's recording and the detector results
 * that belong to it, both turned into sources with a text key. Those keys let a later collection
 * recognize a source it has already counted. The outings come from a workspace hook, so without
 * the hook the lists are empty.
 */
#include "kelvanor-desk/events/event_sources.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "kelvanor-desk-model/state/workspace_document.hpp"

namespace kelvanor::desk {
namespace {

EventSource recorded_source(const OutingEvents& outing) {
    return {.key = recorded_source_key(outing.outing),
            .outing = outing.outing,
            .kind = EventSourceKind::recorded,
            .events = outing.recorded};
}

// A result without output still becomes a source, with an empty event list, so it has a key and a
// count of 0.
EventSource script_source(const DetectorResultKey& key, const DetectorResult& result) {
    return {.key = script_source_key(key, result),
            .outing = key.outing,
            .kind = EventSourceKind::script,
            .events = result.output ? result.output->events : telemetry::TelemetryEvents{}};
}

// The results of one outing: the map is ordered by outing first.
template <class Add>
void add_outing_results(std::uint64_t outing, const DetectorResults& results, Add&& add) {
    // Starts at a key with just the outing filled in, which relies on the default values of the
    // other key fields sorting no later than real ones.
    for (auto it = results.lower_bound(DetectorResultKey{.outing = outing});
         it != results.end() && it->first.outing == outing; ++it)
        add(it->first, it->second);
}

}  // namespace

std::string recorded_source_key(std::uint64_t outing) {
    return fmt::format("{}:recorded", outing);
}

// A new generation or revision gives a new key, so incremental_collection finds no old count for
// it and the rows are rebuilt, not extended.
std::string script_source_key(const DetectorResultKey& key, const DetectorResult& result) {
    return fmt::format("{}:{}:{}:{}", key.outing, key.detector.to_string(), result.generation,
                       result.revision);
}

std::vector<EventSource> list_event_sources(std::span<const OutingEvents> outings,
                                            const DetectorResults& results) {
    std::vector<EventSource> sources;
    for (const OutingEvents& outing : outings) {
        sources.push_back(recorded_source(outing));
        add_outing_results(outing.outing, results,
                           [&](const DetectorResultKey& key, const DetectorResult& result) {
                               sources.push_back(script_source(key, result));
                           });
    }
    // Keys compare as text, so "10:recorded" comes before "2:recorded". The order isn't numeric,
    // but it doesn't depend on the order of loading, which keeps the request key steady.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const EventSource& a, const EventSource& b) { return a.key < b.key; });
    return sources;
}

// Unlike list_event_sources this doesn't sort by key: recordings come first in the order of the
// outings, then the results in map order. Results of outings that aren't loaded are skipped.
std::vector<EventSource> list_event_sources_for_editor(std::span<const OutingEvents> outings,
                                                       const DetectorResults& results) {
    std::vector<EventSource> sources;
    std::set<std::uint64_t> loaded;
    for (const OutingEvents& outing : outings) {
        sources.push_back(recorded_source(outing));
        loaded.insert(outing.outing);
    }
    for (const auto& [key, result] : results) {
        if (loaded.contains(key.outing))
            sources.push_back(script_source(key, result));
    }
    return sources;
}

// A missing global and an unset hook both give an empty list, so callers need no test of their
// own.
std::vector<kui::Entity<LoadedOuting>> page_loaded_outings(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                          : std::vector<kui::Entity<LoadedOuting>>{};
}

std::vector<OutingEvents> loaded_outing_events(const kui::App& app) {
    std::vector<OutingEvents> outings;
    for (const auto& outing : page_loaded_outings(app)) {
        const LoadedOuting& loaded = outing.read(app);
        // An outing without telemetry still gets an entry with no events, so its recorded source
        // is listed.
        outings.push_back({.outing = outing.id(),
                           .recorded = loaded.telemetry ? loaded.telemetry->events()
                                                        : telemetry::TelemetryEvents{}});
    }
    return outings;
}

}  // namespace kelvanor::desk
