#pragma once
// Loaded outings published as the program publishes them, for the worker's preparations that
// take their published snapshots: one outing by hand, or every outing of a window's files panel
// for as long as the publication lives, with the wait until those are published for the track
// now active.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "files_panel/service_thread.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/lap_catalog.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "support/test_app.hpp"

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

// Whether the source's published analysis context was made for the track: its lap catalog names
// the track's definition (null for the outing's own finish line).
inline bool published_for_track(application::TelemetrySources& sources,
                                const application::Uuid& source,
                                const telemetry::TrackHandle& track) {
    const auto captured = sources.capture_snapshot(source, std::nullopt);
    if (!captured || !captured->snapshot->context)
        return false;
    const application::Json& document = captured->snapshot->context->document;
    const auto catalog = document.find("lap_catalog");
    if (catalog == document.end() || !catalog->is_object() ||
        !catalog->contains("track_definition"))
        return false;
    const application::Json wanted =
        track ? application::Json(track_definition_identity(*track).to_string())
              : application::Json(nullptr);
    return (*catalog)["track_definition"] == wanted;
}

inline constexpr std::chrono::milliseconds publication_check_pause{5};

// Moves the clock on with the time that passes, as the program's own moves, until every outing
// of the panel is published for the track now active; false when ten seconds pass first. After a
// track change the pacing may put an outing's new publication off for 100 ms, and a change
// prepared meanwhile sends the worker the earlier publication, whose laps the worker refuses as
// not the ones the panel shows. A clock run ahead of the time would pass the publication's own
// deadline instead.
inline bool wait_for_track_publication(kui::TestApp& test_app) {
    kui::App& app = test_app.app();
    const auto published = [&app] {
        const auto sources = published_outing_sources(app);
        const auto panel = files_panel(app);
        if (!sources || !panel)
            return false;
        const telemetry::TrackHandle track = current_track_handle(app);
        for (const auto& outing : panel->read(app).outings)
            if (!published_for_track(*sources, outing.read(app).source, track))
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + publication_retry_time;
    while (!published()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(publication_check_pause);
        test_app.advance_clock(publication_check_pause);
        test_app.run_until_parked();
    }
    return true;
}

// The panel's outings published on the service's loop; they stop being published with it. A
// registration still under way on the app's pool holds the sources, which were made on the loop
// and may not outlive it: the pool's work is let run to its end before the loop can go.
class PanelPublication {
  public:
    PanelPublication(kui::App& app, ServiceThread& service) : app_(app) {
        publish_loaded_outings(
            app, application::TelemetrySources::create(service.io.get_executor(), service.tracker));
    }
    PanelPublication(const PanelPublication&) = delete;
    PanelPublication& operator=(const PanelPublication&) = delete;
    ~PanelPublication() {
        stop_publishing_outings(app_);
        const auto deadline = std::chrono::steady_clock::now() + publication_retry_time;
        while (app_.background().in_flight() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(publication_retry_pause);
        EXPECT_EQ(app_.background().in_flight(), 0u) << "the pool still works for the outings";
    }

  private:
    kui::App& app_;
};

}  // namespace kelvanor::desk::testing
