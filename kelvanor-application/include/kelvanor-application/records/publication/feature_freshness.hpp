#pragma once
// How old a published area is, as its state snapshots carry it under `freshness`: when the
// area was captured and published (Unix milliseconds), how old it is now and how long its
// publication took. Each area fills the four counts; this record only writes them.

#include <cstdint>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::application::records::publication {

struct FeatureFreshness {
    std::uint64_t captured_at_unix_ms = 0;
    std::uint64_t published_at_unix_ms = 0;
    std::uint64_t age_ms = 0;
    std::uint64_t publication_delay_ms = 0;
    static const RecordSpec<FeatureFreshness>& spec();
    friend bool operator==(const FeatureFreshness&, const FeatureFreshness&) = default;
};

// The object with the four members in declared order.
Json write_feature_freshness(const FeatureFreshness& freshness);

}  // namespace kelvanor::application::records::publication
