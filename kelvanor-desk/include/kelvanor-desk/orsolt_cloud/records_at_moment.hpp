#pragma once

#include <chrono>
#include <vector>

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

namespace kelvanor::desk {

// The listed records whose span holds `moment` (start <= moment < end, each text's offset
// applied), in listing order. A record whose start or end does not read as an RFC 3339
// date-time is left out.
template <typename Record>
std::vector<Record> filter_records_at_moment(const std::vector<Record>& records,
                                             std::chrono::system_clock::time_point moment) {
    std::vector<Record> held;
    for (const Record& record : records) {
        const auto start = parse_rfc3339(record.starts_at);
        const auto end = parse_rfc3339(record.ends_at);
        if (start && end && *start <= moment && moment < *end)
            held.push_back(record);
    }
    return held;
}

}  // namespace kelvanor::desk
