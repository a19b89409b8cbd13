/*
 * Derives repeatable ids for laps and their sectors by digesting a parent id, a kind word and a
 * payload. A sector id is built from its lap's id, so a changed lap id changes the sector ids too.
 */
#include "kelvanor-analysis-core/identity_digest.hpp"

#include <bit>
#include <string>

#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::analysis {

Uuid lap_identity_key(const Uuid& source, const std::optional<Uuid>& track,
                      std::optional<std::uint64_t> first_sample_id, double start_time) {
    std::string text = "[";
    text += track ? "\"" + track->to_string() + "\"" : "null";
    text += ",";
    text += first_sample_id ? std::to_string(*first_sample_id) : "null";
    text += ",";
    // The raw bits keep every distinct double apart, with no decimal rounding: no track, sample 7
    // and start 1.0 give [null,7,4607182418800017408].
    text += std::to_string(std::bit_cast<std::uint64_t>(start_time));
    text += "]";
    return identity_digest(source, "lap", text);
}

Uuid sector_identity(const Uuid& lap, std::uint64_t position) {
    return identity_digest(lap, "sector", telemetry::little_endian::u64_bytes(position));
}

void stamp_lap_identity(const Uuid& lap, std::uint64_t index, Json& record) {
    record["id"] = lap.to_string();
    record["index"] = index;
    const auto sectors = record.find("sectors");
    if (sectors == record.end() || !sectors->is_array()) {
        return;
    }
    std::uint64_t position = 0;
    for (Json& sector : *sectors) {
        if (!sector.is_null()) {
            sector["id"] = sector_identity(lap, position).to_string();
        }
        // Null sectors still use up a position, so in [A, null, C] the last one is digested with
        // 2.
        ++position;
    }
}

}  // namespace kelvanor::analysis
