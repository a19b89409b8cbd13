#pragma once
// The live telemetry source of one connection, as its controller reports to it on the UI
// thread: listed once the connection took the stream, complete when the stream ended,
// disconnected when the user detached it, and the state the analysis reads the stream with
// (its track and those two flags), published as the source's analysis context.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::desk::live_telemetry {

// What the analysis reads a live stream with, as of one publication: the session's selected
// track, held weakly so that a publication waiting its turn never keeps a replaced track alive,
// and whether the session had finished or been disconnected. The track is written only when the
// publication reads the value.
struct LiveAnalysisContext {
    // None when the session has no selected track.
    std::optional<std::weak_ptr<const telemetry::Track>> track{};
    bool finished = false;
    bool disconnected = false;

    // {track, finished, disconnected}; unavailable when the selected track is gone by now.
    std::expected<application::Json, application::ApplicationError> value() const;
};

class LiveSourceRecord {
  public:
    explicit LiveSourceRecord(application::SourceHandle handle) : handle_(std::move(handle)) {}

    const application::Uuid& id() const { return handle_.source_id(); }
    void mark_attached() { handle_.state().mark_published(); }
    void mark_finished() { handle_.state().mark_complete(); }
    void mark_detached() { handle_.state().mark_disconnected(); }

    // Publishes the stream's state as of `native_revision` committed frames. A refused
    // publication marks the source failed, so that its reads say so instead of waiting for a
    // context that never comes.
    void send(const telemetry::TrackHandle& track, bool finished, bool disconnected,
              std::uint64_t native_revision);

  private:
    application::SourceHandle handle_;
};

}  // namespace kelvanor::desk::live_telemetry
