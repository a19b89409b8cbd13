/*
 * Answers a read of one page's saved configuration, either whole or with its script sources
 * replaced by revisions. The read runs in a fixed order: decode the arguments, check the workspace
 * revision, find the page, encode it under a size bound, hash those bytes and parse them back into
 * a tree that may be changed. The first step that fails ends the read with its error. A full
 * answer carries that tree as it is, while a summary rewrites it and is then measured again.
 */
#include "kelvanor-desk/root/page_configuration_read.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_content_commands.hpp"
#include "kelvanor-application/records/value_kinds.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk/page/structural/library_script_binding.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "kelvanor-desk/root/page_configuration_summary.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
namespace rc = application::records::root_commands;

constexpr std::string_view unpublished_text =
    "A coherent page configuration has not been published yet.";
constexpr std::string_view oversized_full_text =
    "The page configuration exceeds 512 KiB, mostly embedded script source. Read it with "
    "detail=\"summary\".";

std::unexpected<ApplicationError> refuse(ErrorCode code, std::string_view message) {
    return std::unexpected(ApplicationError::make(code, message));
}

// A workspace that is not an object, one without a revision and one whose revision read_u64
// rejects all count as not published yet.
std::expected<std::uint64_t, ApplicationError> workspace_revision(const Json& workspace) {
    const auto revision = workspace.is_object() ? workspace.find("revision") : workspace.end();
    auto value = revision != workspace.end() ? application::read_u64(*revision)
                                             : std::unexpected(std::string());
    if (!value)
        return refuse(ErrorCode::unavailable, unpublished_text);
    return *value;
}

// The page's saved configuration as the workspace published it, first match in tab order: the
// document lists the page, and the configurations published beside it hold its record.
std::expected<std::shared_ptr<const PageForm>, ApplicationError> published_configuration(
    const Json& workspace, const application::PublishedSnapshot& snapshot, const Uuid& page) {
    const auto pages = workspace.find("pages");
    if (pages == workspace.end() || !pages->is_array())
        return refuse(ErrorCode::unavailable, unpublished_text);
    const std::string id = page.to_string();
    for (const Json& element : *pages) {
        const auto found = element.find("id");
        if (found == element.end() || *found != id)
            continue;
        auto configuration = structural::published_page_configuration(snapshot, page);
        // A page that is listed but has no configuration object is unavailable, not not_found: the
        // workspace still has the page, so the caller must not take it for deleted.
        if (!configuration || !configuration->whole().is_object())
            return refuse(ErrorCode::unavailable, unpublished_text);
        return configuration;
    }
    return refuse(ErrorCode::not_found, "The page no longer exists.");
}

// The configuration's compact bytes under the form's bound. The writer stops at the bound, so
// a page far over it costs no more than the bound to refuse.
std::expected<std::string, ApplicationError> configuration_bytes(const Json& configuration,
                                                                 rc::Detail detail) {
    const bool full = detail == rc::Detail::full;
    auto bytes = application::encode_result_within_limit(
        configuration, full ? full_configuration_limit : summarized_configuration_limit);
    // Only the full form's limit error is reworded, because the advice is to ask for the summary.
    // A summary over its own bound, and any other encoding failure, keeps the encoder's error.
    if (!bytes && full && bytes.error().code == ErrorCode::limit_exceeded)
        return refuse(ErrorCode::limit_exceeded, oversized_full_text);
    return bytes;
}

// Builds the members both forms share. The hash covers the encoded bytes with the script sources
// still in them, so a summary's configuration_sha256 identifies the full configuration and does
// not match the rewritten tree beside it. The revision is the workspace's and snapshot_revision
// the snapshot's; only the first is compared with expected_revision.
Json envelope(const rc::ReadPage& request, std::uint64_t revision,
              const application::PublishedSnapshot& snapshot, std::string_view bytes) {
    Json answer = Json::object();
    answer["page"] = request.page.to_string();
    answer["revision"] = revision;
    answer["snapshot_id"] = snapshot.snapshot_id.to_string();
    answer["snapshot_revision"] = snapshot.revision;
    answer["published_at_unix_ms"] = snapshot.published_at_unix_ms;
    answer["format"] = "kelvanor_page";
    answer["status"] = "complete";
    answer["configuration_sha256"] = telemetry::to_hex(telemetry::sha256(bytes));
    return answer;
}

// Turns the shared envelope into a summary's: format is overwritten, and loadable is false because
// the sources are gone. full_bytes has to be measured before this call, since the summary rewrites
// configuration in place.
void add_summary(Json& answer, Json& configuration, std::size_t full_bytes,
                 const application::PublishedSnapshot& snapshot) {
    Json summary =
        summarize_page_configuration(configuration, structural::published_script_library(snapshot));
    answer["format"] = "kelvanor_page_summary";
    answer["loadable"] = false;
    answer["full_configuration_bytes"] = full_bytes;
    // A member the summary lacks is written as null, so the answer keeps the same set of members.
    for (const char* key : {"scripts", "scripts_not_current", "library_available"})
        answer[key] = summary.contains(key) ? std::move(summary[key]) : Json(nullptr);
}

}  // namespace

application::FeatureDescriptor describe_layout_configuration_feature() {
    application::FeatureDescriptor feature;
    feature.id = "layout_configuration";
    feature.description =
        "Reproducible page configuration including channel bindings and embedded math source";
    feature.version = 2;
    application::OperationDescriptor read;
    read.name = "read_page";
    read.description =
        "Read a coherent saved page configuration, including layout, channels, units, settings "
        "and script source. Limited to 512 KiB; no telemetry arrays or credentials are "
        "included. Does not read persistence files or request UI work. Use detail=\"summary\" "
        "to check which scripts and module versions a page uses: sources become SHA-256 "
        "revisions and scripts are listed once with status current, outdated, "
        "modules_outdated, not_in_library, library_error or embedded_only against the library.";
    read.input_schema =
        application::root_schema_document(application::Record<rc::ReadPage>::schema_type());
    read.output_schema =
        application::root_schema_document(application::kinds::AnyValue::schema_type());
    read.execution = application::ExecutionClass::published_read;
    read.read_only = true;
    read.undoable = false;
    read.requires_confirmation = false;
    feature.operations.push_back(std::move(read));
    return feature;
}

application::Outcome read_page_configuration(Json arguments, const Json& workspace,
                                             const application::PublishedSnapshot& snapshot) {
    auto request = application::decode_operation_arguments<application::Record<rc::ReadPage>>(
        std::move(arguments));
    if (!request)
        return std::unexpected(request.error());
    auto revision = workspace_revision(workspace);
    if (!revision)
        return std::unexpected(revision.error());
    // Compared before the page is looked up, so a caller with an old revision gets the conflict
    // even if the page has gone since. With expected_revision 7 and a workspace at 9 the read
    // stops here; without an expected revision it goes on.
    if (request->expected_revision && *request->expected_revision != *revision)
        return std::unexpected(
            ApplicationError::revision_conflict(*request->expected_revision, *revision));
    auto found = published_configuration(workspace, snapshot, request->page);
    if (!found)
        return std::unexpected(found.error());
    auto bytes = configuration_bytes((*found)->whole(), request->detail);
    if (!bytes)
        return std::unexpected(bytes.error());
    Json answer = envelope(*request, *revision, snapshot, *bytes);
    // The published configuration is shared and const, so the answer needs a tree of its own.
    // Parsing the bounded bytes gives one that matches what was hashed.
    auto configuration = telemetry::json::read_json(*bytes);
    if (!configuration)
        return refuse(ErrorCode::internal, configuration.error().text());
    if (request->detail == rc::Detail::full) {
        answer["configuration"] = std::move(*configuration);
        return answer;
    }
    add_summary(answer, *configuration, bytes->size(), snapshot);
    answer["configuration"] = std::move(*configuration);
    // The encoded result is thrown away, as only its size matters here. The earlier bound was on
    // the configuration with its sources; this one is on the finished answer, script list
    // included.
    if (auto fits = application::encode_result_within_limit(answer, summary_answer_limit); !fits)
        return std::unexpected(fits.error());
    return answer;
}

application::FeatureDescriptor LayoutConfigurationFeature::descriptor() const {
    return describe_layout_configuration_feature();
}

// Refuses whatever the arguments are, because answers come only from a published snapshot, through
// read_published.
application::Outcome LayoutConfigurationFeature::read(const Json&, Json) const {
    return refuse(ErrorCode::unavailable, unpublished_text);
}

application::Outcome LayoutConfigurationFeature::read_published(
    std::string_view operation, const Json& document, const application::SnapshotRef& snapshot,
    Json arguments) const {
    // A null snapshot has to be caught before it is dereferenced below. An operation other than
    // read_page gets the same refusal.
    if (operation != "read_page" || !snapshot)
        return refuse(ErrorCode::unavailable, unpublished_text);
    return read_page_configuration(std::move(arguments), document, *snapshot);
}

}  // namespace kelvanor::desk::root
