#pragma once
// Loaded outings published as the program publishes them, for the worker's preparations that
// take their published snapshots: one outing by hand, or every outing of a window's files panel
// for as long as the publication lives.

#include <gtest/gtest.h>

#include "files_panel/service_thread.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"

namespace kelvanor::desk::testing {

// The outing's sealed recording, then its analysis context with the track its laps are timed
// against, computed on the registry's loop.
inline application::SourceHandle publish_outing_source(application::TelemetrySources& sources,
                                                       const application::Uuid& source,
                                                       const telemetry::TelemetryFile& file,
                                                       const telemetry::TrackHandle& track) {
    auto parts = application::describe_loaded_recording(source, file);
    EXPECT_TRUE(parts);
    const auto revision = parts->metadata["revision"].get<std::uint64_t>();
    auto handle = sources.publish_recorded_source(source, std::move(parts->metadata),
                                                  std::move(parts->recording));
    EXPECT_TRUE(handle);
    handle->state().mark_published();
    EXPECT_TRUE(handle->publish_context(
        revision,
        [track]()
            -> application::Task<std::expected<application::Json, application::ApplicationError>> {
            co_return recorded_outing_state(track, nullptr);
        }));
    return std::move(*handle);
}

// The panel's outings published on the service's loop; they stop being published with it.
class PanelPublication {
  public:
    PanelPublication(kui::App& app, ServiceThread& service) : app_(app) {
        publish_loaded_outings(
            app, application::TelemetrySources::create(service.io.get_executor(), service.tracker));
    }
    PanelPublication(const PanelPublication&) = delete;
    PanelPublication& operator=(const PanelPublication&) = delete;
    ~PanelPublication() { stop_publishing_outings(app_); }

  private:
    kui::App& app_;
};

}  // namespace kelvanor::desk::testing
