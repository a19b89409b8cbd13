/*
 * Checks that filtering records by a moment keeps, in their given order, those whose start is at
 * or before it and whose end is after it.
 */
#include "kelvanor-desk/orsolt_cloud/records_at_moment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::desk {
namespace {

struct Listed {
    std::string id;
    std::string starts_at;
    std::string ends_at;
};

TEST(RecordsAtMoment, KeepTheRecordsWhoseSpanHoldsTheMomentInListingOrder) {
    const std::vector<Listed> listed{
        {"ends-now", "2025-05-03T09:00:00Z", "2025-05-03T10:00:00Z"},
        {"starts-now", "2025-05-03T10:00:00Z", "2025-05-03T11:00:00Z"},
        {"offset", "2025-05-03T11:30:00+02:00", "2025-05-03T12:30:00+02:00"},
        {"unreadable-start", "soon", "2025-05-03T11:00:00Z"},
        {"unreadable-end", "2025-05-03T09:00:00Z", ""},
        {"later", "2025-05-03T10:00:01Z", "2025-05-03T11:00:00Z"},
        {"around", "2025-05-02T00:00:00Z", "2025-05-04T00:00:00Z"},
    };
    const auto held = filter_records_at_moment(listed, *parse_rfc3339("2025-05-03T10:00:00Z"));
    std::vector<std::string> ids;
    for (const Listed& record : held)
        ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"starts-now", "offset", "around"}));
}

}  // namespace
}  // namespace kelvanor::desk
