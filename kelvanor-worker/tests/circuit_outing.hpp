#pragma once

// A recorded outing of three flying laps around a synthetic circuit,
// admitted into a started worker, for the lap analyses.

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::testing {

// Three laps of a three-sector oval, each 70 s with one fast sector of its
// own, between an out lap and an in lap: the optimal lap takes one sector from
// each and runs 60 s.
inline telemetry::FileHandle three_lap_outing(const telemetry::testing::CircuitSpec& spec,
                                              std::string distance = "distance") {
    telemetry::testing::OutingBuilder builder(spec, 20.0, -30.0);
    builder.distance_named(std::move(distance));
    builder.drive(5.0, 60.0);
    for (int fast = 0; fast < 3; ++fast) {
        for (int sector = 0; sector < 3; ++sector) {
            builder.drive(sector == fast ? 20.0 : 25.0, sector == fast ? 60.0 : 75.0);
        }
    }
    builder.drive(5.0, 60.0);
    return builder.build();
}

struct CircuitOuting {
    WorkerProcess worker;
    telemetry::testing::CircuitSpec spec{};
    telemetry::TrackHandle track_handle = telemetry::testing::make_circuit_track(spec);
    telemetry::FileHandle file = three_lap_outing(spec);
    Uuid id = [] {
        Uuid id;
        id.bytes[15] = 7;
        return id;
    }();
    AdmittedBoundary boundary = admit_recorded_file(worker, id, file->storage());

    Json query(Json kind) const {
        Json query = query_of(id, boundary, std::move(kind));
        query["analysis_context"] = {
            {"revision", 1},
            {"native_revision", boundary.native_revision},
            {"value", {{"track", telemetry::track_to_json_value(*track_handle)}}}};
        return query;
    }

    Json lap_ids() {
        const Json page = worker.value_of(
            "telemetry",
            query({{"query", "laps"}, {"offset", 0}, {"limit", 256}, {"sectors", false}}));
        Json ids = Json::array();
        for (const Json& lap : page["result"]["laps"]) {
            ids.push_back(lap["id"]);
        }
        return ids;
    }

    // The laps the library finds with the same track.
    std::vector<telemetry::Lap> library_laps() const {
        return telemetry::whole_file_laps(file, track_handle);
    }
};

}  // namespace kelvanor::worker::testing
