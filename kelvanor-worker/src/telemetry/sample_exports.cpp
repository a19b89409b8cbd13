/*
 * Writes export archives of three kinds: recorded rows, from a held source or from a page already
 * read, lap channel samples, and optimal samples. Each export first builds a metadata document
 * that says where the data came from, then hands write_export_archive a callback that writes the
 * content into its sink. The execution deadline limits the content writers, and wall_deadline
 * converts it for the archive writer. Nothing is kept between calls.
 */
#include "sample_exports.hpp"

#include "kelvanor-analysis-core/export/export_archive.hpp"
#include "kelvanor-analysis-core/export/lap_export.hpp"
#include "kelvanor-analysis-core/export/raw_export.hpp"
#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

// The three limits hold together. 32 channels of 250,000 rows make exactly 8,000,000 values and
// pass, while one more row gives 8,000,032 and is refused; the full 2,000,000 rows are possible
// with up to 4 channels.
constexpr std::uint64_t max_export_rows = 2'000'000;
constexpr std::uint64_t max_export_channels = 32;
constexpr std::uint64_t max_export_values = 8'000'000;

// An absent id is written as null, so the key is present in the provenance either way.
Json optional_uuid(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A session or epoch identity as the stream header records it: its 16 bytes.
Json id_bytes(const std::array<std::uint8_t, 16>& bytes) {
    return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The same choice as the "through" member of the math cache key. A reduced source must have its
// projection count set, as it is read unchecked.
std::uint64_t held_boundary(const AdmittedSource& source) {
    return source.is_reduced() ? *source.recorded->projection_source_records
                               : source.accepted_ordinal;
}

// Decides only which of the start time and the source status is written first; the keys and their
// values are the same in both orders.
enum class ProvenanceOrder { lap_channels, recorded_rows };

// Where an export's data came from: the source, its boundary and revisions.
Json provenance_map(const AdmittedSource& source, const Uuid& id,
                    const std::optional<Uuid>& snapshot, ProvenanceOrder order) {
    Json map = Json::object();
    map["source"] = id.to_string();
    map["snapshot"] = optional_uuid(snapshot);
    map["download"] = source.download ? *source.download : Json(nullptr);
    map["input_boundary"] = held_boundary(source);
    map["native_revision"] = optional_value(source.native_revision);
    map["context_revision"] = optional_value(source.context_revision);
    map["logical_session"] = id_bytes(source.stream_header.logical_session_id);
    map["stream_epoch"] = id_bytes(source.stream_header.stream_epoch_id);
    map["track"] = optional_uuid(source.track);
    // A live outing's storage keeps growing until its session finishes.
    const bool complete = source.math_overlay || source.is_recorded() ||
                          telemetry::TelemetryFile::from_storage(source.live_outing.storage())
                              .bounded_sample_count()
                              .unbounded;
    // An attached overlay counts as complete because evaluate_request_math refuses a live outing
    // that is still receiving data. The live storage is asked only when the source has no overlay
    // and is not recorded.
    const Json status = complete ? "complete" : "live";
    const Json start = optional_value(source.stream_header.start_time_microseconds);
    if (order == ProvenanceOrder::lap_channels) {
        map["source_status"] = status;
        map["absolute_start_microseconds"] = start;
    } else {
        map["absolute_start_microseconds"] = start;
        map["source_status"] = status;
    }
    // Present only while an overlay is attached to the source, so a caller exporting math channels
    // must not detach it before the provenance is built.
    if (source.math_overlay) {
        map["math"] = source.math_overlay->description;
    }
    return map;
}

// A recorded package's provenance, in the order of a held source's rows.
Json package_provenance(const QueryMetadata& metadata, const telemetry::AklnStreamHeader& stream) {
    // Here the start time comes from the query metadata, and the stream header supplies only the
    // two identities; provenance_map takes all three from the header.
    Json map = Json::object();
    map["source"] = metadata.source.to_string();
    map["snapshot"] = optional_uuid(metadata.snapshot);
    map["download"] = metadata.download ? *metadata.download : Json(nullptr);
    map["input_boundary"] = metadata.input_boundary;
    map["native_revision"] = optional_value(metadata.native_revision);
    map["context_revision"] = optional_value(metadata.context_revision);
    map["logical_session"] = id_bytes(stream.logical_session_id);
    map["stream_epoch"] = id_bytes(stream.stream_epoch_id);
    map["track"] = optional_uuid(metadata.track);
    map["absolute_start_microseconds"] = optional_value(metadata.absolute_start_microseconds);
    map["source_status"] = "complete";  // a package is always of a sealed recording
    return map;
}

// Turns a page that was already read into the form the raw writer takes, moving its contents. The
// end is exclusive: an offset of 1000 with 250 timestamps gives 1250. Members are initialized in
// the order written, so end reads the timestamp count before the timestamps are moved out; the
// other way round it could count an emptied vector.
analysis::RawExportPage export_page_of(telemetry::RawPage page) {
    analysis::RawExportPage exported{.offset = page.offset,
                                     .first_column_entry = 0,
                                     .end = page.offset + page.timestamps.size(),
                                     .source_count = page.source_rows,
                                     .timestamps = std::move(page.timestamps),
                                     .discontinuities = std::move(page.discontinuities),
                                     .columns = {}};
    // page was passed by value, so its columns can be emptied here without touching anything of
    // the caller's.
    for (auto& [channel, values] : page.columns) {
        exported.columns.push_back(
            telemetry::TelemetryChannel{std::move(values), channel.name, channel.unit});
    }
    return exported;
}

ApplicationError export_bounds_error() {
    return ApplicationError::make(
        ErrorCode::invalid_arguments,
        "Export 1–16 recorded channels and at most 100000 rows/200000 values per package.");
}

// The common end of both recorded row exports, which differ only in where page and provenance come
// from. The document is built first, so a failure there returns before the archive writer is
// called.
Outcome write_recorded_rows(const analysis::RawExportPage& page, Json provenance,
                            const records::ExportKind& request, ExecutionTime deadline) {
    auto document = analysis::raw_export_provenance(page, std::move(provenance), request.format,
                                                    application_version);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    // The callback captures by reference, so page and request must stay alive until the archive is
    // written. Two deadlines are passed: one on the steady clock for the archive and the execution
    // deadline for the rows.
    return analysis::write_export_archive(
        request.destination, std::filesystem::path(request.temporary), request.format, "channels",
        std::move(*document), wall_deadline(deadline), [&](analysis::ContentSink& sink) {
            return analysis::write_raw_export(sink, page, request.format, deadline);
        });
}

// Refuses zero rows and an empty channel list as well as requests that are too large. The product
// is checked, so a count so large that the multiplication overflows yields no value and is refused
// instead of wrapping to a small number.
bool within_recorded_bounds(const records::ExportKind& request) {
    const auto values = analysis::checked_product(request.count, request.channels.size());
    return request.count >= 1 && request.count <= max_export_rows && !request.channels.empty() &&
           request.channels.size() <= max_export_channels && values && *values <= max_export_values;
}

// Keeps the requested order and any duplicates.
std::vector<telemetry::ChannelName> channel_names(const records::ChannelList& channels) {
    std::vector<telemetry::ChannelName> names;
    for (const auto& channel : channels) {
        names.push_back(telemetry::ChannelName{channel.system, channel.name});
    }
    return names;
}

}  // namespace

// Carries the time left over to the steady clock: a deadline 3 s ahead becomes three seconds from
// now there, and one already passed becomes the present moment, never an earlier one. The
// execution clock is read once, so the comparison and the subtraction use the same instant.
std::chrono::steady_clock::time_point wall_deadline(ExecutionTime deadline) {
    const ExecutionTime now = execution_now();
    const auto left = deadline > now ? deadline - now : ExecutionDuration(0);
    return std::chrono::steady_clock::now() + left;
}

Outcome export_recorded_channels(const AdmittedSource& source, const Uuid& id,
                                 const std::optional<Uuid>& snapshot,
                                 const records::ExportKind& request, ExecutionTime deadline) {
    const telemetry::StorageHandle storage = source_telemetry(source);
    const std::uint64_t samples = telemetry::TelemetryFile::from_storage(storage).sample_count();
    // An offset equal to the sample count passes this test and only a larger one is refused: with
    // 1000 samples, 1000 goes on to the gathering and 1001 does not. Whether offset plus count
    // runs past the end is not tested here.
    if (!within_recorded_bounds(request) || request.offset > samples) {
        return std::unexpected(export_bounds_error());
    }
    auto page = analysis::gather_recorded_rows(storage, request.offset, request.count,
                                               channel_names(request.channels));
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    return write_recorded_rows(*page,
                               provenance_map(source, id, snapshot, ProvenanceOrder::recorded_rows),
                               request, deadline);
}

Outcome export_recorded_page(const QueryMetadata& metadata,
                             const telemetry::AklnStreamHeader& stream, telemetry::RawPage page,
                             const records::ExportKind& request, ExecutionTime deadline) {
    // The limits are applied to the request and not to the page, and no offset is tested, because
    // the rows have already been read by the caller.
    if (!within_recorded_bounds(request)) {
        return std::unexpected(export_bounds_error());
    }
    return write_recorded_rows(export_page_of(std::move(page)),
                               package_provenance(metadata, stream), request, deadline);
}

// Shared by the plain lap export and the reference handler. result serves both the provenance
// document and the rows, so both describe the same page. An empty reference_context means that no
// reference was involved.
Outcome export_lap_channel_samples(const AdmittedSource& source, const Uuid& id,
                                   const std::optional<Uuid>& snapshot, const ExportTarget& target,
                                   const Json& query, const Json& result,
                                   const std::optional<Json>& reference_context,
                                   ExecutionTime deadline) {
    const Json document = analysis::lap_export_provenance(
        provenance_map(source, id, snapshot, ProvenanceOrder::lap_channels), result, query,
        reference_context, target.format, application_version);
    return analysis::write_export_archive(
        target.destination, std::filesystem::path(target.temporary), target.format, "channels",
        document, wall_deadline(deadline), [&](analysis::ContentSink& sink) {
            return analysis::write_lap_export(sink, result, target.format, deadline);
        });
}

Outcome export_lap_channels(const AdmittedSource& source, const Uuid& id,
                            const std::optional<Uuid>& snapshot,
                            const records::ExportLapChannelsKind& request, ExecutionTime deadline) {
    const auto& selection = request.selection;
    // The null pointer means no separate reference source, matching the empty reference context
    // passed below. The flag asks for an export page, as the reference handler does when its
    // request has an export.
    auto result =
        analysis::lap_sample_page(source_view(source, id), nullptr, lap_sample_request(selection),
                                  true, analysis::standard_analysis_limits, deadline);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    // The provenance stores the decoded selection written back through its record, not the raw
    // arguments the caller sent.
    const Json query =
        application::write_value<application::Record<application::records::lap_queries::Channels>>(
            selection);
    // The braces fill an ExportTarget by position, so they depend on its members staying in the
    // order destination, temporary, format.
    return export_lap_channel_samples(source, id, snapshot,
                                      {request.destination, request.temporary, request.format},
                                      query, *result, std::nullopt, deadline);
}

// Takes result by value because it is taken apart: the samples become the rows and the remainder
// becomes the metadata. A result without samples is refused before anything is written.
Outcome export_optimal_samples(Json result, const ExportTarget& target, ExecutionTime deadline) {
    if (!result.contains("samples")) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "No optimal samples to export."));
    }
    // The page is moved out rather than copied: it can hold millions of values,
    // and the rows are written from it after the manifest.
    const Json page = std::move(result["samples"]);
    // result is given away here, so the samples must already have been moved out of it; the
    // metadata still gets to see them through page.
    Json document = analysis::optimal_export_metadata(std::move(result), page, target.format,
                                                      application_version);
    return analysis::write_export_archive(
        target.destination, std::filesystem::path(target.temporary), target.format, "channels",
        std::move(document), wall_deadline(deadline), [&](analysis::ContentSink& sink) {
            return analysis::write_optimal_export(sink, page, target.format, deadline);
        });
}

// Also used by the reference request, whose "export" member is decoded with this record. All three
// fields are plain text here; the format is passed on unchecked to the functions that build and
// write the archive.
const application::RecordSpec<ExportTarget>& ExportTarget::spec() {
    using application::field;
    namespace kinds = application::kinds;
    static const auto spec = application::declare_record<ExportTarget>(
        {.name = "Export", .identity = "kelvanor_analysis::Export"},
        {field<&ExportTarget::destination, kinds::Text>("destination",
                                                        {.description = "the package's path"}),
         field<&ExportTarget::temporary, kinds::Text>(
             "temporary", {.description = "the staging path beside it"}),
         field<&ExportTarget::format, kinds::Text>("format",
                                                   {.description = "the content format"})});
    return spec;
}

}  // namespace kelvanor::worker
