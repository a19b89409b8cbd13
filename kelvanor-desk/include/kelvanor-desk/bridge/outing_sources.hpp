#pragma once
// Keeps the telemetry sources in step with the files panel: every loaded outing is published as a
// recorded source under its own id, with its channel catalog and an analysis context naming the
// current track (so the analysis worker detects the laps the window shows); an outing that leaves
// the panel closes its source. Runs on the UI thread after every change of the panel or track.

#include <memory>

#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Starts following the files panel (once); publishes the outings loaded so far at once.
void publish_loaded_outings(kui::App& app, std::shared_ptr<application::TelemetrySources> sources);

// Closes every published source and lets the sources go (before the service loop they live on
// stops); the panel is no longer followed.
void stop_publishing_outings(kui::App& app);

// The sources the outings are published into; none before publication starts or once it stopped.
std::shared_ptr<application::TelemetrySources> published_outing_sources(const kui::App& app);

// Brings the published sources up to the panel now (the observer calls it after every change).
void sync_outing_sources(kui::App& app);

}  // namespace kelvanor::desk
