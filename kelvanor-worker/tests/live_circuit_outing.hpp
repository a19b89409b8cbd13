#pragma once

// A live source in a worker: an outing driven around the synthetic circuit,
// its samples sent as accepted live records, and the queries that bring it to
// an analysis context with the circuit's track (finished or still receiving).

#include <cstdint>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::testing {

struct LiveCircuitOuting {
    WorkerProcess worker;
    telemetry::testing::CircuitSpec spec{};
    telemetry::TrackHandle track = telemetry::testing::make_circuit_track(spec);
    telemetry::FileHandle file;
    Uuid id;
    std::uint64_t records = 0;
    Json context_value;

    LiveCircuitOuting(std::uint8_t tag, bool finished);

    // A query of the given kind at the source's boundary, in its context.
    Json query(Json kind) const;
    // The identities of the laps the worker lists.
    Json lap_ids();
    // A `__prepare_live_context` request for the laps into `output`.
    Json prepare(const std::string& output, const Json& laps,
                 std::optional<std::uint64_t> confirmed_prefix = std::nullopt);
};

}  // namespace kelvanor::worker::testing
