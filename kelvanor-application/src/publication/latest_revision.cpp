/*
 * Checks the revision of a published document and wraps the document in an answer that says how
 * fresh it is. check_published_revision yields the number that published_read_answer takes as its
 * revision. Both compare it with an optional LatestRevision counter; without one, the document
 * counts as the latest.
 */
#include "kelvanor-application/publication/latest_revision.hpp"

#include <chrono>

namespace kelvanor::application {

namespace {

// The steady clock keeps ages independent of wall clock changes. An instant still ahead gives 0,
// where the cast alone would wrap to a huge number.
std::uint64_t whole_ms_since(MonotonicInstant instant) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - instant)
                             .count();
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

ApplicationError busy(std::string_view message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

Json freshness_json(const FreshnessEntry& entry) {
    Json value = Json::object();
    value["captured_at_unix_ms"] = entry.captured_at_unix_ms;
    value["published_at_unix_ms"] = entry.published_at_unix_ms;
    value["age_ms"] = whole_ms_since(entry.captured_at);
    value["publication_delay_ms"] = entry.publication_delay_ms;
    return value;
}

// A whole number of zero or more, however it was built (parsed or written from a signed value).
bool is_unsigned(const Json& value) {
    return value.is_number_unsigned() ||
           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace

std::expected<std::uint64_t, ApplicationError> check_published_revision(
    const Json& document, const LatestRevision* latest, bool allow_older,
    const PublishedReadTexts& texts) {
    // A document that is not an object, or has no usable revision, gets a busy error to retry
    // later, not a permanent failure.
    if (!document.is_object())
        return std::unexpected(busy(texts.pending));
    const auto found = document.find("revision");
    if (found == document.end() || !is_unsigned(*found))
        return std::unexpected(busy(texts.pending));
    const auto revision = found->get<std::uint64_t>();
    // With a latest revision of 9, a document at 7 is refused unless allow_older is set, while one
    // at 9 or above passes.
    if (latest != nullptr && revision < latest->load() && !allow_older)
        return std::unexpected(busy(texts.newer));
    return revision;
}

Json published_read_answer(std::string_view area, const Json& document, std::uint64_t revision,
                           const LatestRevision* latest, const PublishedSnapshot* snapshot) {
    // The counter may be behind the document: revision 9 with a counter at 8 gives a newest of 9,
    // so is_latest holds.
    const std::uint64_t newest =
        latest != nullptr && latest->load() > revision ? latest->load() : revision;
    Json answer = Json::object();
    answer["revision"] = revision;
    answer["latest_revision"] = newest;
    answer["is_latest"] = revision == newest;
    answer["snapshot_id"] = snapshot ? Json(snapshot->snapshot_id.to_string()) : Json(nullptr);
    const FreshnessEntry* entry = nullptr;
    // Without a snapshot, or without an entry for this area, both age_ms and freshness are null.
    if (snapshot != nullptr) {
        const auto found = snapshot->freshness.find(area);
        entry = found == snapshot->freshness.end() ? nullptr : &found->second;
    }
    answer["age_ms"] = entry ? Json(whole_ms_since(entry->captured_at)) : Json(nullptr);
    answer["freshness"] = entry ? freshness_json(*entry) : Json(nullptr);
    answer["state"] = document;
    return answer;
}

}  // namespace kelvanor::application
