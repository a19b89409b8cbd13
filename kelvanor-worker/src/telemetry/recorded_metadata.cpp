/*
 * Answers the inspect and laps queries over a recorded package from its header and the query's
 * analysis context, with no sample page and no worker state. The request is parsed, narrowed to
 * the two kinds served here and held to the package boundary before its track identities are
 * resolved. An inspect query then opens storage from the header and has the engine describe it,
 * while a laps query cuts one page out of a catalog already published in the context. Either
 * answer goes under `result` in the shared reply metadata, and the first step that fails ends the
 * request with its own error.
 */
#include "kelvanor-worker/telemetry/recorded_metadata.hpp"

#include "kelvanor-analysis-core/metadata/outing_metadata.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "recorded_request.hpp"
#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "track_provenance.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

// Bounds the whole published catalog, not a page: 1024 laps pass, 1025 are refused before a page
// is cut.
constexpr std::size_t max_catalog_laps = 1024;
// A larger `limit` is an error, not clamped, and the text of that error repeats this number.
constexpr std::uint64_t max_laps_per_page = 128;

ApplicationError failure(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

bool is_laps(const records::TelemetryQuery& query) {
    return std::holds_alternative<records::LapsKind>(query.kind.value);
}

// Inspect is told by its index in the variant, where laps is told by its type, so this test relies
// on `query_kind_inspect` following the order of the alternatives.
bool is_inspect(const records::TelemetryQuery& query) {
    return query.kind.value.index() == records::query_kind_inspect;
}

// The query must name exactly the boundary, revision and session that the header gives, while its
// context may be older than the header but not newer. With a header at revision 7, contexts at 5
// and 7 pass and one at 8 is refused, as is a query whose own revision is 6.
std::expected<void, ApplicationError> check_boundary(const RecordedPackageRequest& request,
                                                     std::uint64_t boundary) {
    const auto& query = request.query;
    const Uuid session{.bytes = request.header.stream.logical_session_id};
    const bool matches = query.through == boundary &&
                         query.native_revision == request.header.revision &&
                         query.source == session &&
                         (!query.analysis_context ||
                          query.analysis_context->native_revision <= request.header.revision);
    if (!matches) {
        return std::unexpected(
            failure(ErrorCode::invalid_arguments,
                    "Recorded metadata does not match the requested source boundary."));
    }
    return {};
}

// The engine's description of the recorded source under the package's own
// header values.
Json describe_recorded_source_metadata(const telemetry::TelemetryFile& file,
                                       const RecordedPackageRequest& request, bool tracked) {
    const analysis::MetadataHeader header{
        .name = file.display_name(),
        .logical_session = request.header.stream.logical_session_id,
        .stream_epoch = request.header.stream.stream_epoch_id,
        .revision = request.header.revision,
        .configuration = request.header.configuration};
    return analysis::build_outing_metadata(file, request.query.source, header, request.header.rows,
                                           tracked);
}

Outcome inspection(const RecordedPackageRequest& request, bool tracked) {
    auto storage = telemetry::open_recorded_file(request.header);
    if (!storage) {
        return std::unexpected(failure(ErrorCode::invalid_arguments, storage.error()));
    }
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(*storage);
    Json result = describe_recorded_source_metadata(file, request, tracked);
    // The description is built without the query's math channels, so they are added to the
    // finished object.
    attach_math_channels(result, request.query.math_channels);
    return result;
}

// A lap object without its sectors: the last member takes their place, as
// the desktop program's catalog does when it drops them.
Json without_sectors(const Json& lap) {
    // A lap that has no sectors passes unchanged, and the same test keeps `std::prev` below away
    // from an empty object.
    if (!lap.is_object() || !lap.contains("sectors")) {
        return lap;
    }
    Json copy = Json::object();
    const auto last = std::prev(lap.end());
    // The loop stops before the last member, which is written where sectors stood: a, sectors, b,
    // c are written as a, c, b. When sectors is itself last, the loop never meets it and the
    // others keep their order.
    for (auto it = lap.begin(); it != last; ++it) {
        if (it.key() == "sectors") {
            copy[last.key()] = last.value();
        } else {
            copy[it.key()] = it.value();
        }
    }
    return copy;
}

Json build_lap_page(const Json& laps, std::uint64_t offset, std::uint64_t limit, bool sectors) {
    Json page = Json::array();
    // Subtracting from `i` avoids the sum of offset and limit, which could wrap. With 10 laps,
    // offset 8 and limit 5, laps 8 and 9 are taken.
    for (std::uint64_t i = offset; i < laps.size() && i - offset < limit; ++i) {
        page.push_back(sectors ? laps[i] : without_sectors(laps[i]));
    }
    return page;
}

// The result points into the query's own context, so it is valid only while the query lives. The
// version must be the integer 1; a 1.0 or a string counts as no catalog at all.
const Json* published_catalog(const records::TelemetryQuery& query) {
    if (!query.analysis_context || !query.analysis_context->value.is_object()) {
        return nullptr;
    }
    const Json& value = query.analysis_context->value;
    const auto catalog = value.find("lap_catalog");
    if (catalog == value.end() || !catalog->is_object()) {
        return nullptr;
    }
    const auto version = catalog->find("version");
    return version != catalog->end() && version->is_number_integer() && *version == 1 ? &*catalog
                                                                                      : nullptr;
}

Outcome lap_catalog_page(const RecordedPackageRequest& request, const ContextTrack& track) {
    const Json* catalog = published_catalog(request.query);
    if (catalog == nullptr) {
        return std::unexpected(
            failure(ErrorCode::invalid_arguments, "This snapshot has no published lap catalog."));
    }
    // No definition is written as null, and a catalog without the member reads as null too, so two
    // untracked sides match while a definition on one side only is a conflict.
    const Json definition =
        track.definition_id ? Json(track.definition_id->to_string()) : Json(nullptr);
    const Json& value = request.query.analysis_context->value;
    // An absent member falls back to null, so a missing source, revision or `finished` fails the
    // match. `finished` is read from the context itself, not from its catalog.
    const bool belongs = catalog->value("source", Json()) == request.query.source.to_string() &&
                         catalog->value("native_revision", Json()) == request.header.revision &&
                         catalog->value("track_definition", Json()) == definition &&
                         value.value("finished", Json()) == true;
    if (!belongs) {
        return std::unexpected(failure(ErrorCode::conflict,
                                       "Published laps do not match this source and track "
                                       "boundary."));
    }
    const Json laps = catalog->value("laps", Json());
    if (!laps.is_array() || laps.size() > max_catalog_laps) {
        return std::unexpected(failure(ErrorCode::invalid_arguments,
                                       "Published lap catalog is invalid or exceeds its limit."));
    }
    const auto& kind = std::get<records::LapsKind>(request.query.kind.value);
    // An offset equal to the lap count is accepted and gives an empty page. A limit of 0 is
    // refused, since `next_offset` would then never advance.
    if (kind.limit == 0 || kind.limit > max_laps_per_page || kind.offset > laps.size()) {
        return std::unexpected(failure(ErrorCode::invalid_arguments,
                                       "Use 1–128 laps per page and an offset within this "
                                       "snapshot."));
    }
    Json page = build_lap_page(laps, kind.offset, kind.limit, kind.sectors);
    // Counts the laps the page holds, not the limit: with 300 laps, offset 256 and limit 128 the
    // page has 44, so next is 300 and `next_offset` is null.
    const std::uint64_t next = kind.offset + page.size();
    Json result = Json::object();
    result["next_offset"] = next < laps.size() ? Json(next) : Json(nullptr);
    result["total"] = laps.size();
    result["laps"] = std::move(page);
    return result;
}

}  // namespace

// Looks at the raw arguments before they are parsed. A missing or non-object level reads as null,
// so malformed arguments answer false instead of failing.
bool asks_recorded_metadata(const Json& arguments) {
    const Json query = arguments.is_object() ? arguments.value("query", Json()) : Json();
    const Json kind = query.is_object() ? query.value("query", Json()) : Json();
    return kind == "inspect" || kind == "laps";
}

Outcome inspect_recorded_metadata(Json arguments) {
    auto request = parse_recorded_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // The channel bound has to hold before the boundary is computed, because the rows per chunk
    // follow from the channel count.
    const bool original = request->header.format == "kelvanor_recorded_v1" &&
                          request->header.stream.channels.size() <= max_recorded_channels &&
                          (is_inspect(request->query) || is_laps(request->query)) &&
                          !request->header_object.contains("projection_source_records");
    if (!original) {
        return std::unexpected(failure(ErrorCode::invalid_arguments,
                                       "Metadata inspection requires the original recorded "
                                       "header and an inspect or published-lap query."));
    }
    const auto boundary = package_boundary(request->header);
    if (!boundary) {
        return std::unexpected(failure(ErrorCode::invalid_arguments,
                                       "Recorded metadata size overflows its boundary."));
    }
    if (auto matches = check_boundary(*request, *boundary); !matches) {
        return std::unexpected(std::move(matches.error()));
    }
    // Resolved for inspect as well, since the reply metadata names the identities; a context whose
    // provenance cannot be resolved therefore fails both kinds of query.
    auto track = resolve_recorded_track(*request);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    auto answer = is_inspect(request->query) ? inspection(*request, context_carries_track(*request))
                                             : lap_catalog_page(*request, *track);
    if (!answer) {
        return answer;
    }
    Json reply = recorded_projection_metadata(*request, *track);
    reply["result"] = std::move(*answer);
    return reply;
}

}  // namespace kelvanor::worker
