#pragma once
// The live telemetry source of one connection, as its controller reports to it on the UI
// thread: listed once the connection took the stream, complete when the stream ended,
// disconnected when the user detached it, and the state the analysis reads the stream with
// (its track and those two flags), published as the source's analysis context.

#include <cstdint>

#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::desk::live_telemetry {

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
