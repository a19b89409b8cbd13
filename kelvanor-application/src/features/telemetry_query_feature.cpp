/*
 * Answers telemetry reads straight from the published sources and hands the feature's other
 * operations to a background job. Reads enter through read_published, which calls read_operation
 * and then adds the script library's math channels to a channel catalog. run_background packs raw
 * pointers to the sources, the submitter and a one-thread pool into a job context, together with
 * the script documents of the snapshot it was given. The operation list comes from the shared
 * table, so names, execution classes and descriptions are changed there.
 */
#include "kelvanor-application/features/telemetry_query_feature.hpp"

#include "kelvanor-application/records/operation_schema_roots.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/source_arguments.hpp"
#include "kelvanor-application/telemetry_sources/capture_context.hpp"
#include "math_channels.hpp"
#include "telemetry_job.hpp"
#include "telemetry_operation_table.hpp"

namespace kelvanor::application {
namespace {

namespace rt = records::telemetry;

constexpr std::string_view feature_id = "telemetry";
constexpr const char* unknown_read = "Unknown telemetry read.";

bool is_export(std::string_view operation) {
    return operation.starts_with("export_");
}

// Gives null both when the area is not an object and when it has no settings entry, so the job
// sees one form of "no settings".
Json published_script_settings(const PublishedSnapshot& snapshot) {
    const Json& area = snapshot.document("script_settings");
    return area.is_object() && area.contains("settings") ? area["settings"] : Json(nullptr);
}

// The script library's math channels of a channel catalog answer.
Json math_channel_catalog(const Json& scripts_area, const Json& catalog) {
    // Collects the names of math channels the catalog already holds. A channel named {"system":
    // "math", "name": "slip"} adds "slip"; another system, or a name that is not text, adds
    // nothing.
    std::set<std::string> recorded;
    if (catalog.contains("channels") && catalog["channels"].is_array()) {
        for (const Json& channel : catalog["channels"]) {
            const Json name = channel.is_object() ? channel.value("name", Json()) : Json();
            // The object test has to come first, as the lookups after it need an object to search.
            if (name.is_object() && name.value("system", Json()) == "math" &&
                name.value("name", Json()).is_string()) {
                recorded.insert(name["name"].get<std::string>());
            }
        }
    }
    return math_catalog_entries(scripts_area, recorded);
}

}  // namespace

// The pool has a single thread, so blocking work given to it runs one piece at a time.
TelemetryQueryFeature::TelemetryQueryFeature(std::shared_ptr<TelemetrySources> sources,
                                             std::shared_ptr<const AnalysisSubmitter> submitter,
                                             std::optional<std::filesystem::path> library_root)
    : sources_(std::move(sources)),
      submitter_(std::move(submitter)),
      library_root_(std::move(library_root)),
      blocking_(std::make_unique<asio::thread_pool>(1)) {}

TelemetryQueryFeature::~TelemetryQueryFeature() {
    // Joining lets work already queued finish; the pool's own destructor would stop it first and
    // drop what had not started.
    blocking_->join();
}

FeatureDescriptor TelemetryQueryFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = std::string(feature_id);
    feature.description = "Coherent published telemetry and isolated queries";
    feature.version = 2;
    for (const TelemetryOperationRow& row : telemetry_operation_rows()) {
        feature.operations.push_back(
            register_table_operation(feature_id, row.name, row.description, row.execution));
    }
    // A second pass, as the registry's defaults hold only for published reads.
    for (std::size_t i = 0; i < feature.operations.size(); ++i) {
        // Index i names the same operation in both lists only because the first pass appended one
        // entry per row, in table order.
        OperationDescriptor& operation = feature.operations[i];
        if (telemetry_operation_rows()[i].math_note) {
            operation.description += math_channel_note;
        }
        // An operation counts as read-only unless its name starts with export_, so the prefix of a
        // new operation decides this flag.
        operation.read_only = !is_export(operation.name);
    }
    return feature;
}

// Ignores the document and the arguments and gives the same answer as list_outings.
Outcome TelemetryQueryFeature::read(const Json&, Json) const {
    return sources_->list_published_sources();
}

Outcome TelemetryQueryFeature::read_operation(std::string_view operation, const Json&,
                                              Json arguments) const {
    if (operation == "list_outings") {
        // Decoding into an empty record is purely a check: its error is returned before the
        // sources are asked.
        if (auto empty = decode_operation_arguments<Record<rt::Empty>>(std::move(arguments));
            !empty) {
            return std::unexpected(std::move(empty.error()));
        }
        return sources_->list_published_sources();
    }
    // Tested before the arguments are decoded, so an unknown name gives not_found whatever came
    // with it.
    if (operation != "channel_catalog" && operation != "snapshot") {
        return std::unexpected(ApplicationError::make(ErrorCode::not_found, unknown_read));
    }
    auto source = decode_operation_arguments<Record<rt::SourceArguments>>(std::move(arguments));
    if (!source) {
        return std::unexpected(std::move(source.error()));
    }
    if (operation == "channel_catalog") {
        return sources_->read_channel_catalog(source->source, source->snapshot);
    }
    auto captured = sources_->capture_snapshot_gated(source->source, source->snapshot);
    if (!captured) {
        return std::unexpected(captured.error());
    }
    return capture_context(*captured->snapshot, captured->reuse_age_ms);
}

Outcome TelemetryQueryFeature::read_published(std::string_view operation, const Json& document,
                                              const SnapshotRef& snapshot, Json arguments) const {
    auto answer = read_operation(operation, document, std::move(arguments));
    // A failed answer must leave here, since the code below writes into the value. Without a
    // snapshot the catalog goes out as the sources gave it.
    if (!answer || operation != "channel_catalog" || !snapshot) {
        return answer;
    }
    const Json& scripts = snapshot->document("scripts");
    // When the scripts document is not an array, the answer has no math_channels key at all,
    // rather than an empty list.
    if (scripts.is_array()) {
        (*answer)["math_channels"] = math_channel_catalog(scripts, *answer);
    }
    return answer;
}

Task<Outcome> TelemetryQueryFeature::run_background(std::string operation, Json arguments,
                                                    Uuid client, SnapshotRef snapshot) const {
    // The pool is lent as a raw pointer and stays owned by this feature, so the feature has to
    // outlive the job.
    TelemetryJobContext context{
        .sources = sources_.get(),
        .submitter = submitter_.get(),
        .blocking = blocking_.get(),
        .library_root = library_root_,
        .client = client,
        .scripts_area = snapshot ? snapshot->document("scripts") : Json(nullptr),
        .script_settings = snapshot ? published_script_settings(*snapshot) : Json(nullptr),
    };
    // Keeps the sources and the submitter alive for as long as the job runs.
    auto sources = sources_;
    auto submitter = submitter_;
    co_return co_await run_telemetry_job(std::move(context), std::move(operation),
                                         std::move(arguments));
}

}  // namespace kelvanor::application
