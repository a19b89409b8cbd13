/*
 * Offers window metadata through one read-only operation that answers from an already published
 * snapshot. The arguments are decoded first, then the document's revision is validated and
 * compared with the live revision counter, and only then is the answer built, with age and
 * freshness beside the document. A reader whose snapshot lags behind the counter is told to retry
 * unless it accepts older data. Freshness is looked up under the same area name that serves as the
 * feature's id.
 */
#include "kelvanor-application/capture/windows_feature.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {
namespace {

constexpr std::uint64_t retry_after_ms = 250;

constexpr const char* inspect_description =
    "Inspect session-stable window IDs, feature roles, titles, bounds in logical desktop "
    "pixels, DPI scale, activation and modal ownership. Shows at most 128 windows and reports "
    "partial status beyond that. Metadata comes from window lifecycle events; reads never walk "
    "views, focus windows, take screenshots or request frames. Bounds do not imply that a "
    "window is visible or unobscured.";

struct Inspect {
    bool allow_older = false;
    static const RecordSpec<Inspect>& spec() {
        static const auto spec = declare_record<Inspect>(
            {.name = "Inspect", .identity = "kelvanor_desk::application::windows::Inspect"},
            {field<&Inspect::allow_older, kinds::Bool>("allow_older", {.defaulted = true})});
        return spec;
    }
};

std::uint64_t whole_ms_since(MonotonicInstant instant) {
    // The steady clock keeps ages unaffected by wall-clock changes. The cast drops fractions, so
    // 1999 microseconds give 1, and a negative difference gives 0 instead of wrapping to a huge
    // unsigned value.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - instant)
                             .count();
    return elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
}

Json freshness_of(const PublishedSnapshot& snapshot) {
    const auto entry = snapshot.freshness.find(windows_area);
    // An area without an entry yields JSON null, so absent freshness can be told from an age of
    // zero.
    if (entry == snapshot.freshness.end())
        return nullptr;
    return records::publication::write_feature_freshness(
        {.captured_at_unix_ms = entry->second.captured_at_unix_ms,
         .published_at_unix_ms = entry->second.published_at_unix_ms,
         .age_ms = whole_ms_since(entry->second.captured_at),
         .publication_delay_ms = entry->second.publication_delay_ms});
}

}  // namespace

FeatureDescriptor WindowsFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(windows_area);
    feature.description = "Published main and auxiliary windows";
    feature.version = 1;
    feature.capture = true;
    auto inspect = register_typed_operation<Record<Inspect>>("inspect", inspect_description,
                                                             ExecutionClass::published_read);
    inspect.read_only = true;
    feature.operations.push_back(std::move(inspect));
    return feature;
}

Outcome WindowsFeature::read_published(std::string_view, const Json& document,
                                       const SnapshotRef& snapshot, Json arguments) const {
    auto inspect = decode_operation_arguments<Record<Inspect>>(std::move(arguments));
    if (!inspect)
        return std::unexpected(std::move(inspect.error()));
    // The checks run left to right: the snapshot and the key are tested before they are used, and
    // the signed read turns away negative revisions before the unsigned read below.
    if (!snapshot || !document.is_object() || !document.contains("revision") ||
        !document["revision"].is_number_integer() || document["revision"].get<std::int64_t>() < 0)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Window publication is pending.", retry_after_ms));
    const std::uint64_t revision = document["revision"].get<std::uint64_t>();
    // Loaded once so that the comparison, latest_revision and is_latest agree even if the counter
    // moves meanwhile. With document revision 7 and counter 8, the default is a retry; with
    // allow_older the answer carries 7, 8 and false.
    const std::uint64_t latest = revision_->load();
    if (revision != latest && !inspect->allow_older)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Newer window metadata awaits publication.", retry_after_ms));
    Json result = Json::object();
    result["revision"] = revision;
    result["latest_revision"] = latest;
    result["is_latest"] = revision == latest;
    result["snapshot_id"] = snapshot->snapshot_id.to_string();
    const auto freshness = snapshot->freshness.find(windows_area);
    result["age_ms"] = freshness == snapshot->freshness.end()
                           ? Json(nullptr)
                           : Json(whole_ms_since(freshness->second.captured_at));
    result["freshness"] = freshness_of(*snapshot);
    result["state"] = document;
    return result;
}

}  // namespace kelvanor::application
