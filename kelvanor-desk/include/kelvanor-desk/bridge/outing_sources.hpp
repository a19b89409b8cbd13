#pragma once
// Keeps the telemetry sources in step with the files panel: every loaded outing is published as a
// recorded source under its own id, with its channel catalog and an analysis context naming the
// current track (so the analysis worker detects the laps the window shows); an outing that leaves
// the panel closes its source. Runs on the UI thread after every change of the panel or track.

#include <memory>
#include <vector>

#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct LoadedOuting;

// Starts following the files panel (once); publishes the outings loaded so far at once.
void publish_loaded_outings(kui::App& app, std::shared_ptr<application::TelemetrySources> sources);

// Closes every published source and lets the sources go (before the service loop they live on
// stops); the panel is no longer followed.
void stop_publishing_outings(kui::App& app);

// The sources the outings are published into; none before publication starts or once it stopped.
std::shared_ptr<application::TelemetrySources> published_outing_sources(const kui::App& app);

// Brings the published sources up to the panel now (the observer calls it after every change).
void sync_outing_sources(kui::App& app);

// The outing is about to show `laps`, built again for the track its laps already follow, while
// another outing's source is configured: its published analysis context still describes them, so
// it stays as it is instead of being published anew. Nothing happens for an outing not published
// with the data it has.
void keep_outing_publication(kui::App& app, const kui::Entity<LoadedOuting>& outing,
                             const std::vector<kui::EntityId>& laps);

}  // namespace kelvanor::desk
