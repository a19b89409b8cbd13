#pragma once
// Loaded outings published as the program publishes them, for the worker's preparations that
// take their published snapshots: one outing by hand, or every outing of a window's files panel
// for as long as the publication lives.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "files_panel/service_thread.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"

namespace kelvanor::desk::testing {

inline constexpr std::chrono::milliseconds publication_retry_pause{2};
inline constexpr std::chrono::seconds publication_retry_time{10};

// A publication that cannot be made stops the test with its reason: there is no handle to
// return, and reading one from the empty result would end the whole test program.
[[noreturn]] inline void publication_failed(const std::string& reason) {
    throw std::runtime_error("the outing was not published: " + reason);
}

// The recording registered under the source. The catalog only tries its lock and answers `busy`
// while its loop holds it (a prune pass, a context being stored, a snapshot being taken), so a
// publication from the test's thread can be refused at any moment: as the program's publisher
// does, a busy catalog is asked again after a pause, for as long as a loaded machine may need.
inline application::SourceHandle publish_recorded(application::TelemetrySources& sources,
                                                  const application::Uuid& source,
                                                  const application::RecordedSourceParts& parts) {
    const auto deadline = std::chrono::steady_clock::now() + publication_retry_time;
    while (true) {
        auto handle = sources.publish_recorded_source(source, parts.metadata, parts.recording);
        if (handle)
            return std::move(*handle);
        if (handle.error().code != application::ErrorCode::busy ||
            std::chrono::steady_clock::now() >= deadline)
            publication_failed(handle.error().message);
        std::this_thread::sleep_for(publication_retry_pause);
    }
}

// The outing's sealed recording, then its analysis context with the track its laps are timed
// against, computed on the registry's loop.
inline application::SourceHandle publish_outing_source(application::TelemetrySources& sources,
                                                       const application::Uuid& source,
                                                       const telemetry::TelemetryFile& file,
                                                       const telemetry::TrackHandle& track) {
    const auto parts = application::describe_loaded_recording(source, file);
    if (!parts)
        publication_failed(parts.error().message);
    const auto revision = parts->metadata["revision"].get<std::uint64_t>();
    auto handle = publish_recorded(sources, source, *parts);
    handle.state().mark_published();
    EXPECT_TRUE(handle.publish_context(
        revision,
        [track]()
            -> application::Task<std::expected<application::Json, application::ApplicationError>> {
            co_return recorded_outing_state(track, nullptr);
        }));
    return handle;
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
