#pragma once
// One listed event of an events widget or lane: a shared handle to the event (never copied),
// the numeric identity of the outing it belongs to and whether a detector script produced it.
// Rows are ordered by outing identity, then by timestamp in the total order of 64-bit floats
// (so that NaN has a place), then by event id as bytes; two rows equal in all three are the same
// row.

#include <cstdint>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::desk {

struct EventRow {
    telemetry::EventHandle event;
    std::uint64_t outing = 0;
    bool scripted = false;
};

// Row order as above.
bool event_row_before(const EventRow& a, const EventRow& b);
// Same outing, timestamp (total order) and id.
bool same_event_row(const EventRow& a, const EventRow& b);

}  // namespace kelvanor::desk
