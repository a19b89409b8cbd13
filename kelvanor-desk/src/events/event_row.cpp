#include "kelvanor-desk/events/event_row.hpp"

#include <bit>
#include <compare>

namespace kelvanor::desk {
namespace {

// The IEEE total order of two doubles, as the bit patterns compare once negative values have
// their magnitude bits flipped.
std::strong_ordering total_order(double a, double b) {
    auto key = [](double value) {
        const auto bits = std::bit_cast<std::int64_t>(value);
        return bits < 0 ? bits ^ INT64_MAX : bits;
    };
    return key(a) <=> key(b);
}

std::strong_ordering compare_rows(const EventRow& a, const EventRow& b) {
    if (auto c = a.outing <=> b.outing; c != 0)
        return c;
    if (auto c = total_order(a.event->timestamp, b.event->timestamp); c != 0)
        return c;
    const int bytes = a.event->id.compare(b.event->id);
    return bytes <=> 0;
}

}  // namespace

bool event_row_before(const EventRow& a, const EventRow& b) {
    return compare_rows(a, b) < 0;
}

bool same_event_row(const EventRow& a, const EventRow& b) {
    return compare_rows(a, b) == 0;
}

}  // namespace kelvanor::desk
