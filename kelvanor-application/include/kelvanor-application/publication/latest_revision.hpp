#pragma once

// The newest revision of a published area's native state, beside the published snapshot. The UI
// side raises it as the state changes, before the change reaches a publication, so a published
// read can tell a current document from one that a newer state is about to replace.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::application {

class LatestRevision {
  public:
    // Raises the count to `revision`; a lower revision leaves it as it is.
    void raise_to(std::uint64_t revision) {
        std::uint64_t now = value_.load(std::memory_order_relaxed);
        while (now < revision && !value_.compare_exchange_weak(now, revision)) {
        }
    }
    std::uint64_t load() const { return value_.load(); }

  private:
    std::atomic<std::uint64_t> value_{0};
};

using SharedLatestRevision = std::shared_ptr<LatestRevision>;

// The busy texts of one area's published read, both answered with retry_after_ms 250.
struct PublishedReadTexts {
    std::string_view pending;  // the area has no unsigned revision yet
    std::string_view newer;    // a newer native state awaits publication
};

// The published revision of `document`, checked for a published read: no unsigned "revision" is
// `pending`; a revision below `latest` (when there is one) is `newer` unless `allow_older`.
std::expected<std::uint64_t, ApplicationError> check_published_revision(
    const Json& document, const LatestRevision* latest, bool allow_older,
    const PublishedReadTexts& texts);

// The answer of a published read: {revision, latest_revision, is_latest, snapshot_id, age_ms,
// freshness, state}, with the area's freshness from the snapshot (null when it has none).
Json published_read_answer(std::string_view area, const Json& document, std::uint64_t revision,
                           const LatestRevision* latest, const PublishedSnapshot* snapshot);

}  // namespace kelvanor::application
