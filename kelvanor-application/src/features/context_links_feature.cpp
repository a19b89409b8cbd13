/*
 * Builds links to existing analysis pages from the workspace document and the published outing
 * catalog. create_link decodes the call, compares revisions, encodes the URL, looks up the page
 * and any target, and checks the sources last; the first failure ends it. It only reads, so a
 * failed call leaves nothing to undo. Data still awaiting publication gives a busy error with a
 * retry delay, while a stale revision gives a conflict.
 */
#include "kelvanor-application/features/context_links_feature.hpp"

#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include "kelvanor-application/records/context_links/context_link_records.hpp"
#include "kelvanor-application/records/context_links/linked_item.hpp"
#include "kelvanor-application/records/context_links/view_link.hpp"
#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

namespace cl = records::context_links;

constexpr std::string_view feature_id = "context_links";
constexpr std::string_view outing_catalog_area = "optimal_laps";

// For data that a later publication may still supply, so the caller is told when to try again.
ApplicationError busy(std::string_view message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

// Rounds down to whole milliseconds: 1,999 microseconds give 1. An instant at or after now gives
// 0, because a negative count cast to unsigned would become a huge age.
std::uint64_t whole_ms_since(MonotonicInstant then) {
    const auto now = std::chrono::steady_clock::now();
    return now <= then
               ? 0
               : static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

// An area without a freshness entry yields null and not an error, so a link can still be made. The
// age is worked out at the time of the call; the other values are copied from the entry.
Json area_freshness(const PublishedSnapshot& snapshot, std::string_view area) {
    const auto found = snapshot.freshness.find(area);
    if (found == snapshot.freshness.end()) {
        return nullptr;
    }
    const FreshnessEntry& entry = found->second;
    return records::publication::write_feature_freshness(
        {.captured_at_unix_ms = entry.captured_at_unix_ms,
         .published_at_unix_ms = entry.published_at_unix_ms,
         .age_ms = whole_ms_since(entry.captured_at),
         .publication_delay_ms = entry.publication_delay_ms});
}

bool lists_outing(const Json& outings, const std::string& id) {
    for (const Json& outing : outings) {
        // An outing without an ID yields null, which never equals a string, so it is passed over
        // like an entry that is not an object.
        if (outing.is_object() && outing.value("id", Json()) == Json(id)) {
            return true;
        }
    }
    return false;
}

// Every source the link needs must be in the published catalog of loaded outings.
std::expected<void, ApplicationError> check_sources(const PublishedSnapshot& snapshot,
                                                    const std::vector<Uuid>& sources) {
    // A layout-only link needs no outings, so it succeeds even while the catalog is unpublished.
    if (sources.empty()) {
        return {};
    }
    const Json& catalog = snapshot.document(outing_catalog_area);
    const Json outings = catalog.is_object() ? catalog.value("outings", Json()) : Json();
    if (!outings.is_array()) {
        return std::unexpected(busy("The loaded outing catalog is awaiting publication."));
    }
    // Collects the missing sources before answering, so one reply names them together. If a, b and
    // c are required and only b is listed, the result holds a and c.
    Json missing = Json::array();
    for (const Uuid& source : sources) {
        if (!lists_outing(outings, source.to_string())) {
            missing.push_back(source.to_string());
        }
    }
    if (missing.empty()) {
        return {};
    }
    // Absence is final only in a complete catalog; until then a missing outing may still appear,
    // so the answer is busy. When the required sources are all listed, the status is not consulted
    // and an incomplete catalog is good enough.
    if (catalog.value("status", Json()) != Json("complete")) {
        return std::unexpected(
            busy("The source catalog is incomplete. Wait for publication before creating a "
                 "source-bound link."));
    }
    ApplicationError error = ApplicationError::make(
        ErrorCode::not_found,
        "Some outings required by the link are not in the published source catalog.");
    error.details = Json::object();
    error.details["missing_sources"] = std::move(missing);
    return std::unexpected(std::move(error));
}

Outcome create_link(const Json& workspace, const PublishedSnapshot& snapshot, Json arguments) {
    auto call = decode_operation_arguments<Record<cl::Create>>(std::move(arguments));
    if (!call) {
        return std::unexpected(call.error());
    }
    // Null covers a workspace that is not an object or has no revision. The check below answers
    // busy for a value that cannot be read as a revision.
    const Json revision_value =
        workspace.is_object() ? workspace.value("revision", Json()) : Json();
    const auto revision = read_u64(revision_value);
    if (!revision) {
        return std::unexpected(busy("Workspace publication is pending."));
    }
    // The match must be exact: with the workspace at 8, a caller expecting 7 gets a conflict, and
    // so does one expecting 9. The lookups below then run on the revision the caller named.
    if (call->expected_revision != *revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(call->expected_revision, *revision));
    }
    const cl::ViewLink link{.sources = call->sources, .page = call->page, .target = call->target};
    auto url = cl::ViewLink::to_url(link);
    if (!url) {
        return std::unexpected(url.error());
    }
    auto page = cl::find_linked_page(workspace, link.page);
    if (!page) {
        return std::unexpected(page.error());
    }
    // The target is optional; without one the link leads to the page alone and the item lookup is
    // skipped.
    if (link.target) {
        if (auto item = cl::find_linked_item(**page, *link.target); !item) {
            return std::unexpected(item.error());
        }
    }
    if (auto sources = check_sources(snapshot, link.sources); !sources) {
        return std::unexpected(sources.error());
    }
    Json result = Json::object();
    result["url"] = std::move(*url);
    result["page_name"] = (*page)->value("name", Json(nullptr));
    result["context"] = cl::ViewLink::to_json(link);
    result["workspace_revision"] = *revision;
    result["snapshot_id"] = snapshot.snapshot_id.to_string();
    result["source_identity_lifetime"] = "loaded_session";
    result["behavior"] = "focus_existing_view";
    result["restores_analysis_state"] = false;
    // The two areas have separate freshness entries and can differ in age, so the reply gives
    // both.
    result["workspace_freshness"] = area_freshness(snapshot, "workspace");
    result["source_catalog_freshness"] = area_freshness(snapshot, outing_catalog_area);
    return result;
}

}  // namespace

FeatureDescriptor ContextLinksFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Links to existing analysis views";
    feature.version = 1;
    feature.operations.push_back(register_table_operation(
        feature_id, "create",
        "Create a kelvanor://analysis link to an existing page and optional plot/widget, using "
        "the workspace revision. Supply required outing source IDs (at most 16), or [] for a "
        "layout-only link. Source IDs last for this loaded session. Opening focuses the existing "
        "view and reports missing objects/sources; it never loads data, installs anything, "
        "executes code, changes lap selection or restores old settings. This is a view link, not "
        "a frozen analysis snapshot. Creation reads published metadata and does not focus the "
        "UI.",
        ExecutionClass::published_read));
    return feature;
}

Outcome ContextLinksFeature::read_published(std::string_view operation, const Json& document,
                                            const SnapshotRef& snapshot, Json arguments) const {
    if (operation != "create") {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "This feature has no published read handler."));
    }
    // Stands in for an absent snapshot, so that create_link can take a reference and needs no null
    // case. Being static and const, it is built once and shared by later calls.
    static const PublishedSnapshot nothing_published{};
    return create_link(document, snapshot ? *snapshot : nothing_published, std::move(arguments));
}

// Refuses whatever it is given and reads neither argument; the only operation in the descriptor is
// a published read.
ChangeOutcome ContextLinksFeature::mutate(const PublishedSnapshot&, MutationRequest) const {
    return std::unexpected(ApplicationError::make(
        ErrorCode::invalid_arguments,
        "Invalid analysis link. Use a link created by Kelvanor for an existing page, plot or "
        "widget."));
}

}  // namespace kelvanor::application
