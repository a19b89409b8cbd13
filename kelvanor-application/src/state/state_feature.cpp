/*
 * Serves published workspace metadata in two ways: a direct read of the current or a chosen
 * snapshot, and a background wait for a newer revision. Both paths end in the same two steps,
 * first a check of access and estimated size, then the building of an envelope with documents,
 * freshness and revision details. The check must come first, because the envelope copies each
 * selected document without looking at size. A missing feature list selects every document,
 * whereas an empty list selects none.
 */
#include "kelvanor-application/state/state_feature.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include <array>
#include <limits>

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/state/state_records.hpp"

namespace kelvanor::application {
namespace {

ApplicationError access_disabled() {
    return ApplicationError::make(ErrorCode::disabled, "Assistant access was disabled.");
}

ApplicationError too_many_contexts() {
    return ApplicationError::make(ErrorCode::limit_exceeded,
                                  "Request at most 64 feature contexts.");
}

// An instant at or after now gives 0, because a negative difference would turn into a huge number
// when converted to unsigned. Fractions are cut off, so 1.9 ms counts as 1.
std::uint64_t whole_ms_since(MonotonicInstant instant) {
    const auto now = std::chrono::steady_clock::now();
    if (now <= instant) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - instant).count());
}

// Compares against the room that is left instead of adding first, so the test itself cannot wrap.
// With 3 left below the maximum, adding 4 returns false and keeps the total.
bool add_checked(std::uint64_t& total, std::uint64_t amount) {
    if (total > std::numeric_limits<std::uint64_t>::max() - amount) {
        return false;
    }
    total += amount;
    return true;
}

// Adds the document's encoded size, twelve bytes per name byte and a flat 256. A 500-byte document
// named with 10 bytes adds 500 + 120 + 256 = 876. The division guards the multiplication by 12
// against overflow. After a false result the estimate may be partly raised, so it must not be
// used.
bool add_document_estimate(std::uint64_t& estimate, const PublishedSnapshot& snapshot,
                           const std::string& name) {
    const EncodedSize size = feature_json_size(snapshot, name);
    if (!size.fits) {
        return false;
    }
    return add_checked(estimate, size.length) && name.size() <= UINT64_MAX / 12 &&
           add_checked(estimate, 12 * static_cast<std::uint64_t>(name.size())) &&
           add_checked(estimate, 256);
}

Json freshness_json(const FreshnessEntry& entry) {
    return records::publication::write_feature_freshness(
        {.captured_at_unix_ms = entry.captured_at_unix_ms,
         .published_at_unix_ms = entry.published_at_unix_ms,
         .age_ms = whole_ms_since(entry.captured_at),
         .publication_delay_ms = entry.publication_delay_ms});
}

}  // namespace

std::expected<void, ApplicationError> check_access_and_size(
    const Responsiveness& tracker, const PublishedSnapshot& selected,
    const std::optional<std::vector<std::string>>& features) {
    if (!tracker.assistant_admitted()) {
        return std::unexpected(access_disabled());
    }
    if (features && features->size() > feature_context_limit) {
        return std::unexpected(too_many_contexts());
    }
    // Starting allowance for the envelope itself, added to the documents: one feature estimated at
    // 876 gives 1,900.
    std::uint64_t estimate = 1024;
    bool counted = true;
    if (features) {
        for (const auto& name : *features) {
            // Once a document fails to count, the short circuit skips the rest. A name listed
            // twice is counted twice although the envelope holds it once, so repeats can only
            // raise the estimate.
            counted = counted && add_document_estimate(estimate, selected, name);
        }
    } else {
        for (const auto& [name, document] : selected.documents) {
            counted = counted && add_document_estimate(estimate, selected, name);
        }
    }
    // An estimate equal to the limit passes. An estimate that could not be counted is refused
    // whatever number it had reached.
    if (!counted || estimate > metadata_response_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "This metadata response exceeds its size limit. Select fewer features."));
    }
    return {};
}

Outcome metadata_envelope(const PublishedSnapshot& selected, const PublishedSnapshot& latest,
                          const std::optional<std::vector<std::string>>& features) {
    // Collected by name, so a repeated name is listed once.
    std::map<std::string, std::shared_ptr<const Json>, std::less<>> data;
    if (features) {
        for (const auto& name : *features) {
            const auto found = selected.documents.find(name);
            // One absent feature fails the whole request, so a caller does not get a partial
            // answer.
            if (found == selected.documents.end()) {
                return std::unexpected(ApplicationError::make(
                    ErrorCode::unavailable, "Feature " + name + " has no state in this snapshot."));
            }
            data.emplace(name, found->second);
        }
    } else {
        data.insert(selected.documents.begin(), selected.documents.end());
    }
    Json freshness = Json::object();
    Json documents = Json::object();
    for (const auto& [name, document] : data) {
        const auto entry = selected.freshness.find(name);
        // A document without a freshness entry gets null, which keeps the same names in both
        // objects.
        freshness[name] =
            entry == selected.freshness.end() ? Json(nullptr) : freshness_json(entry->second);
        documents[name] = *document;
    }
    Json envelope = Json::object();
    envelope["snapshot_id"] = selected.snapshot_id.to_string();
    envelope["revision"] = selected.revision;
    envelope["published_at_unix_ms"] = selected.published_at_unix_ms;
    envelope["age_ms"] = whole_ms_since(selected.published_at);
    // Compared by id against the latest snapshot, which may be newer than the selected one.
    envelope["is_latest"] = selected.snapshot_id == latest.snapshot_id;
    envelope["latest_revision"] = latest.revision;
    envelope["source"] = "published_workspace_metadata";
    // Revision 0 is reported as pending; any other revision counts as complete.
    envelope["state"] = selected.revision == 0 ? "pending" : "complete";
    envelope["feature_freshness"] = std::move(freshness);
    envelope["data"] = std::move(documents);
    return envelope;
}

FeatureDescriptor StateFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "state";
    feature.description = "Immutable workspace metadata snapshots";
    feature.version = 2;
    auto inspect = register_table_operation(
        "state", "inspect",
        "Read coherent metadata, optionally selecting features or reusing a snapshot id. Up to "
        "eight revisions are retained for 30 seconds; older revisions require allow_older. "
        "Contains only currently registered metadata, not telemetry sample arrays. Select only "
        "the features you need; the full envelope has a size limit.",
        ExecutionClass::published_read);
    auto wait = register_table_operation(
        "state", "wait_for_change",
        "Wait up to 10 seconds for a newer metadata revision without polling or touching the UI. "
        "Timeout returns unchanged. Optionally select returned features; features:[] returns only "
        "revision/freshness information. Does not extend snapshot retention.",
        ExecutionClass::background_job);
    wait.read_only = true;
    feature.operations = {std::move(inspect), std::move(wait)};
    return feature;
}

Outcome StateFeature::read(const Json&, Json arguments) const {
    auto inspect =
        decode_operation_arguments<Record<records::state::Inspect>>(std::move(arguments));
    if (!inspect) {
        return std::unexpected(inspect.error());
    }
    const auto& features = inspect->features;
    // Loaded once, so the selected snapshot and the latest one reported beside it come from the
    // same state.
    const auto state = publication_->load_current();
    SnapshotRef selected = state->current;
    // Without a snapshot id the current snapshot is used, and allow_older plays no part.
    if (inspect->snapshot_id) {
        auto resolved = snapshot_for(*state, *inspect->snapshot_id, inspect->allow_older);
        if (!resolved) {
            return std::unexpected(resolved.error());
        }
        selected = *resolved;
    }
    if (auto checked = check_access_and_size(*tracker_, *selected, features); !checked) {
        return std::unexpected(checked.error());
    }
    return metadata_envelope(*selected, *state->current, features);
}

Task<Outcome> StateFeature::run_background(std::string operation, Json arguments, Uuid,
                                           SnapshotRef) const {
    // The code after the wait uses these copies instead of the members, so it does not read this
    // object once resumed.
    auto publication = publication_;
    auto tracker = tracker_;
    if (operation != "wait_for_change") {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "Unknown state operation."));
    }
    auto wait = decode_operation_arguments<Record<records::state::Wait>>(std::move(arguments));
    if (!wait) {
        co_return std::unexpected(wait.error());
    }
    const auto& features = wait->features;
    // Refused here so that a list that is too long fails at once and not after the full wait.
    if (features && features->size() > feature_context_limit) {
        co_return std::unexpected(too_many_contexts());
    }
    // The largest value converted below is 1,000,000,000 ms, or 10^15 ns, which fits a 64-bit
    // count. Larger values become the maximum duration and are left to the wait to judge.
    const std::uint64_t ms = wait->timeout_ms;
    // Milliseconds past what a duration holds are clearly over the limit.
    const auto timeout = ms > 1'000'000'000ull
                             ? std::chrono::nanoseconds::max()
                             : std::chrono::nanoseconds(std::chrono::milliseconds(ms));
    auto waited = co_await publication->wait_for_change(wait->after_revision, timeout);
    if (!waited) {
        co_return std::unexpected(waited.error());
    }
    // Access may have been withdrawn during the wait, and the unchanged answer below does not pass
    // through the later check.
    if (!tracker->assistant_admitted()) {
        co_return std::unexpected(access_disabled());
    }
    const auto state = publication->load_current();
    // The outer result carries errors, the inner optional the snapshot; an empty optional means
    // that no newer revision came in time.
    if (!*waited) {
        Json unchanged = Json::object();
        unchanged["status"] = "unchanged";
        unchanged["revision"] = state->current->revision;
        unchanged["retry_after_ms"] = 500;
        co_return unchanged;
    }
    const SnapshotRef& selected = **waited;
    if (auto checked = check_access_and_size(*tracker, *selected, features); !checked) {
        co_return std::unexpected(checked.error());
    }
    // Loaded again because another publication may have arrived since the wait ended; the envelope
    // then reports the selected snapshot as no longer the latest.
    co_return metadata_envelope(*selected, *publication->load_current()->current, features);
}

}  // namespace kelvanor::application
