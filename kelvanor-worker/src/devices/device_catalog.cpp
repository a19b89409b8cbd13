/*
 * Answers one catalog request by asking a device over its configuration service and shaping the
 * result as JSON. The request is parsed and its arguments checked before any call; the device's
 * status is then fetched and its identity checked, and only after that is the outing list or the
 * single outing requested. The alternative held by the request picks the catalog_reply overload,
 * which does the call and the decoding and leaves the JSON to a builder that needs no network.
 * Fields common to both replies are added last, followed by a size check on the whole. The first
 * error ends the request, so no partial reply is returned.
 */
#include "kelvanor-worker/devices/device_catalog.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "../transfer/unix_time.hpp"
#include "../transfer/url_text.hpp"
#include "configuration_messages.hpp"
#include "device_rpc.hpp"
#include "kelvanor-application/devices/device_catalog_checks.hpp"
#include "kelvanor-application/devices/device_outing_link.hpp"
#include "kelvanor-application/records/adjacent_enums.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-worker/devices/device_catalog_lists.hpp"
#include "kelvanor-worker/devices/device_catalog_records.hpp"
#include "kelvanor-worker/devices/grpc_web_reply.hpp"
#include "telemetry-lib/telemetry_files/unicode_text.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::worker::devices {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Outcome;
namespace catalog = application::records::device::catalog;

// Measured in bytes on the finished reply's serialized text.
constexpr std::size_t reply_limit = 524'288;
// Applies to the device's whole list before filtering, so a narrower search does not bring a
// longer list under it.
constexpr std::size_t outing_limit = 4096;
constexpr std::size_t lap_limit = 1024;
constexpr std::size_t recording_limit = 128;
// Counted per lap, not over the outing: ten laps of 100 sectors each pass.
constexpr std::size_t sector_limit = 128;
constexpr std::size_t link_name_limit = 1024;

using CatalogCall = std::variant<catalog::List, catalog::Inspect>;

// Gives the variant the spec that the record reader needs. The expected JSON has the form
// {"operation": "list_outings", "arguments": {...}}, and other keys beside these two are refused.
struct CatalogRequest {
    using Alternatives = CatalogCall;
    Alternatives value;
    static const application::AdjacentEnumSpec<Alternatives>& spec();
};

const application::AdjacentEnumSpec<CatalogCall>& CatalogRequest::spec() {
    using A = CatalogCall;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The index in each entry has to match the position of its type in CatalogCall.
    static const auto spec = application::declare_adjacent_enum<A>(
        {.name = "Request",
         .identity = "kelvanor_analysis::device::catalog::Request",
         .tag = "operation",
         .content = "arguments",
         .variants = {application::adjacent_newtype<A, 0, application::Record<catalog::List>>(
                          "list_outings"),
                      application::adjacent_newtype<A, 1, application::Record<catalog::Inspect>>(
                          "inspect_outing")},
         .unknown_keys = application::UnknownKeys::refuse});
    return spec;
}

ApplicationError incompatible_metadata() {
    return ApplicationError::make(
        ErrorCode::unavailable,
        "The device returned incompatible outing metadata. Update Orsolt and retry.");
}

ApplicationError over_response_limit() {
    return ApplicationError::make(
        ErrorCode::limit_exceeded,
        "This device catalog exceeds the assistant response limit. Use Orsolt's native outing "
        "browser.");
}

// Changes only A to Z, whatever the locale, which is enough for hexadecimal digests. Search text
// goes through the Unicode version instead.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// The link's name pair is left out for a name a link cannot carry.
bool fits_link(const std::optional<std::string>& name) {
    return name && name->size() <= link_name_limit &&
           !telemetry::utf8::has_control_characters(*name);
}

// Has three outcomes: a link, no link because the address has no export origin, or an error.
// Callers must keep the last two apart, since a missing origin is not a failure and becomes a null
// in the JSON.
std::expected<std::optional<std::string>, ApplicationError> build_device_outing_link(
    const catalog::Address& device, const std::string& outing,
    const std::optional<std::string>& name, const std::optional<std::string>& recording) {
    if (!device.export_origin) {
        return std::nullopt;
    }
    // Both identifiers are joined into the path below as they are, so they have to be checked
    // before it is built.
    if (!is_valid_identifier(outing) || (recording && !is_valid_identifier(*recording))) {
        return std::unexpected(incompatible_metadata());
    }
    auto url = application::parse_absolute_url(*device.export_origin);
    if (!url) {
        return std::unexpected(incompatible_metadata());
    }
    // Only the path is replaced; the other parts parsed from the export origin carry over. Outing
    // a1 with recording r2 gives /api/outings/a1/videos/r2/with-data, and without a recording
    // /api/outings/a1/data.
    url->path = recording ? "/api/outings/" + outing + "/videos/" + *recording + "/with-data"
                          : "/api/outings/" + outing + "/data";
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"url", transfer::url_text(*url)}, {"format", recording ? "xkln" : "kln"}};
    if (fits_link(name)) {
        pairs.emplace_back("name", *name);
    }
    std::string link = "kelvanor://open?" + transfer::form_query(pairs);
    // The finished link is read back with the application's own parser, so one that the parser
    // refuses is reported as an error here instead of being handed out.
    if (!application::parse_device_outing_link(link)) {
        return std::unexpected(incompatible_metadata());
    }
    return link;
}

std::expected<Json, ApplicationError> build_outing_row(const Summary& summary,
                                                       const catalog::Address& device) {
    // The finite test is needed besides the comparison: NaN < 0.0 is false, so NaN would pass, and
    // JSON has no number for NaN or infinity.
    if (!is_valid_identifier(summary.id) || !std::isfinite(summary.duration_seconds) ||
        summary.duration_seconds < 0.0) {
        return std::unexpected(incompatible_metadata());
    }
    Json row = to_json(summary);
    auto link = build_device_outing_link(device, summary.id, summary.name, std::nullopt);
    if (!link) {
        return std::unexpected(std::move(link.error()));
    }
    // The key is present in every row, with null standing for a device without an export origin.
    row["download_link"] = *link ? Json(**link) : Json(nullptr);
    return row;
}

// The needle must already be in lower case, as only the summary's texts are lowered here. It is
// matched as a plain substring, and a hit in the track name, id, name or a single tag is enough.
bool matches_search(const Summary& summary, const std::string& needle) {
    if (needle.empty()) {
        return true;
    }
    const auto holds = [&](const std::string& text) {
        return telemetry::unicode_text::to_lower(text).find(needle) != std::string::npos;
    };
    if ((summary.track_name && holds(*summary.track_name)) || holds(summary.id) ||
        (summary.name && holds(*summary.name))) {
        return true;
    }
    return std::any_of(summary.tags.begin(), summary.tags.end(), holds);
}

// A filter that is not set lets everything through. Both time bounds are inclusive: start_after
// 100 keeps an outing that started at 100.
bool passes_filters(const Summary& summary, const catalog::List& list, const std::string& needle) {
    if (list.complete && *list.complete != summary.is_complete) {
        return false;
    }
    if (list.start_after && summary.start_timestamp < *list.start_after) {
        return false;
    }
    if (list.start_before && summary.start_timestamp > *list.start_before) {
        return false;
    }
    return matches_search(summary, needle);
}

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::expected<Json, ApplicationError> build_outing_list_reply(const catalog::List& list,
                                                              std::string_view outings_json) {
    // Hashes the text as the device sent it, not the parsed rows, so any changed byte gives a new
    // revision, even when the filtered result would be the same.
    const std::string revision = telemetry::to_hex(telemetry::sha256(outings_json));
    // Checked before parsing, so that a caller on a later page does not get rows from a list that
    // has changed since the first one. Only the caller's value is lowered, which relies on to_hex
    // writing lower-case digits.
    if (list.expected_catalog_revision &&
        lower_ascii(*list.expected_catalog_revision) != revision) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict,
            "The device catalog changed while paging. Start again at offset zero."));
    }
    auto summaries = read_outing_list(outings_json);
    if (!summaries) {
        return std::unexpected(incompatible_metadata());
    }
    if (summaries->size() > outing_limit) {
        return std::unexpected(over_response_limit());
    }
    const std::string needle = telemetry::unicode_text::to_lower(list.search.value_or(""));
    // Points into the summaries, which must stay alive and unmoved until the rows are built.
    std::vector<const Summary*> kept;
    for (const Summary& summary : *summaries) {
        if (passes_filters(summary, list, needle)) {
            kept.push_back(&summary);
        }
    }
    // Newest first, with the id breaking ties, so the order does not depend on how the device
    // listed them and offsets mean the same on each call. Starts 50, 70, 70 with ids c, b, a come
    // out as a, b, c.
    std::stable_sort(kept.begin(), kept.end(), [](const Summary* a, const Summary* b) {
        if (a->start_timestamp != b->start_timestamp) {
            return a->start_timestamp > b->start_timestamp;
        }
        return a->id < b->id;
    });
    Json rows = Json::array();
    // An offset at or past the end gives an empty page, not an error. Rows are checked as they are
    // built, so an outing with a bad id or duration fails only the page that contains it.
    for (std::size_t at = list.offset; at < kept.size() && rows.size() < list.limit; ++at) {
        auto row = build_outing_row(*kept[at], list.device);
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        rows.push_back(std::move(*row));
    }
    // With 25 matches and a limit of 10, offset 10 yields next 20, while offset 20 yields 5 rows
    // and next 25, which is reported as null because nothing is left.
    const std::uint64_t next = list.offset + rows.size();
    Json reply = Json::object();
    reply["catalog_revision"] = revision;
    reply["total"] = summaries->size();
    reply["matched"] = kept.size();
    reply["offset"] = list.offset;
    reply["next_offset"] = next < kept.size() ? Json(next) : Json(nullptr);
    reply["outings"] = std::move(rows);
    Json filters = Json::object();
    filters["search"] = optional_json(list.search);
    filters["complete"] = optional_json(list.complete);
    filters["start_after"] = optional_json(list.start_after);
    filters["start_before"] = optional_json(list.start_before);
    reply["filters"] = std::move(filters);
    reply["order"] = "start_timestamp_desc_id_asc";
    reply["lap_details"] =
        "Use device.inspect_outing for device-calculated lap and sector details.";
    return reply;
}

std::expected<Json, ApplicationError> build_outing_detail_reply(const catalog::Inspect& inspect,
                                                                std::string_view outing_json,
                                                                std::string_view recordings_json) {
    auto details = read_outing_details(outing_json);
    if (!details) {
        return std::unexpected(incompatible_metadata());
    }
    auto recordings = read_recording_list(recordings_json);
    // An answer about another outing is refused even if it is well formed; the recordings below
    // are held to the same outing.
    if (!recordings || details->summary.id != inspect.outing) {
        return std::unexpected(incompatible_metadata());
    }
    for (const Recording& recording : *recordings) {
        if (recording.outing_id != inspect.outing || !is_valid_identifier(recording.id)) {
            return std::unexpected(incompatible_metadata());
        }
    }
    const bool too_many_sectors =
        std::any_of(details->laps.begin(), details->laps.end(),
                    [](const Lap& lap) { return lap.sectors.size() > sector_limit; });
    // Comes after the identity checks, so a mismatched answer is reported as incompatible and not
    // as too large. An excess is refused rather than cut, so a reply never holds a shortened list.
    if (details->laps.size() > lap_limit || recordings->size() > recording_limit ||
        too_many_sectors) {
        return std::unexpected(over_response_limit());
    }
    auto outing = build_outing_row(details->summary, inspect.device);
    if (!outing) {
        return std::unexpected(std::move(outing.error()));
    }
    // The callback runs once per recording during this call, which makes its captures by reference
    // sufficient. A single link that cannot be built fails the whole reply.
    auto recording_rows =
        collect_device_outings_with_links(*recordings, [&](const Recording& recording) {
            return build_device_outing_link(inspect.device, inspect.outing, details->summary.name,
                                            recording.id);
        });
    if (!recording_rows) {
        return std::unexpected(std::move(recording_rows.error()));
    }
    Json laps = Json::array();
    for (const Lap& lap : details->laps) {
        laps.push_back(to_json(lap));
    }
    Json events = Json::array();
    for (const Event& event : details->log_events) {
        events.push_back(to_json(event));
    }
    telemetry::Sha256 digest;
    digest.update(outing_json);
    // The zero byte marks where one text ends: without it "ab" + "c" and "a" + "bc" would hash
    // alike. The explicit length is needed, because a view made from the literal alone would stop
    // at the zero and be empty.
    digest.update(std::string_view("\0", 1));
    digest.update(recordings_json);
    Json reply = Json::object();
    reply["revision"] = telemetry::to_hex(digest.digest());
    reply["outing"] = std::move(*outing);
    reply["laps"] = std::move(laps);
    reply["recordings"] = Json(std::move(*recording_rows));
    Json quality = Json::object();
    quality["errors"] = details->errors;
    quality["warnings"] = details->warnings;
    quality["events"] = std::move(events);
    reply["data_quality"] = std::move(quality);
    reply["lap_data_origin"] = "device_calculated";
    reply["analysis_loaded"] = false;
    return reply;
}

// Works for both alternatives because each has a device member. The lambda's written return type
// matters: a deduced one would copy the address and leave the reference dangling. The result lives
// as long as the call.
const catalog::Address& address_of(const CatalogCall& call) {
    return std::visit(
        [](const auto& arguments) -> const catalog::Address& { return arguments.device; }, call);
}

// The address is checked first, then the rules of the particular operation; the first failure is
// the one reported.
std::expected<void, ApplicationError> check_arguments(const CatalogCall& call) {
    if (auto address = application::check_device_address(address_of(call)); !address) {
        return address;
    }
    return std::visit(
        [](const auto& arguments) { return application::check_device_catalog_call(arguments); },
        call);
}

// Bytes that do not decode count as an invalid reply, whereas a status that decodes but fails its
// check keeps the error of that check, such as the identity conflict.
std::expected<DeviceStatus, ApplicationError> device_status(const transfer::HttpClient& client,
                                                            const catalog::Address& device) {
    auto payload = call_configuration_service(client, device.rpc_origin, "GetStatus", {});
    if (!payload) {
        return std::unexpected(std::move(payload.error()));
    }
    auto status = decode_status(*payload);
    if (!status) {
        return std::unexpected(invalid_grpc_web_reply());
    }
    if (auto checked = check_device_status(*status, device.expected_device_id); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return std::move(*status);
}

// The two overloads are chosen by std::visit in handle_device_request, so a new alternative in
// CatalogCall needs one of its own to compile.
std::expected<Json, ApplicationError> catalog_reply(const transfer::HttpClient& client,
                                                    const catalog::List& list) {
    auto payload = call_configuration_service(client, list.device.rpc_origin, "ListOutings", {});
    if (!payload) {
        return std::unexpected(std::move(payload.error()));
    }
    auto reply = decode_list_reply(*payload);
    if (!reply) {
        return std::unexpected(invalid_grpc_web_reply());
    }
    return build_outing_list_reply(list, reply->outings_json);
}

std::expected<Json, ApplicationError> catalog_reply(const transfer::HttpClient& client,
                                                    const catalog::Inspect& inspect) {
    auto payload = call_configuration_service(client, inspect.device.rpc_origin, "GetOuting",
                                              encode_get_request(inspect.outing));
    if (!payload) {
        return std::unexpected(std::move(payload.error()));
    }
    auto reply = decode_get_reply(*payload);
    if (!reply) {
        return std::unexpected(invalid_grpc_web_reply());
    }
    return build_outing_detail_reply(inspect, reply->outing_json, reply->recordings_json);
}

// Identity, name, key and version are what the device reported; the two origins are taken from the
// request.
Json device_json(const DeviceStatus& status, const catalog::Address& device) {
    Json out = Json::object();
    out["id"] = status.id;
    out["name"] = status.name;
    out["public_key"] = status.public_key;
    out["ui_version"] = status.ui_version;
    out["rpc_origin"] = device.rpc_origin;
    out["export_origin"] = optional_json(device.export_origin);
    return out;
}

Json units_json() {
    Json units = Json::object();
    units["start_timestamp"] = "Unix seconds";
    units["duration_seconds"] = "s";
    units["total_distance_m"] = "m";
    units["lap_time_ms"] = "ms";
    units["sector_time_ms"] = "ms";
    units["lap_coordinates"] = "milliseconds since outing start";
    return units;
}

}  // namespace

Outcome handle_device_request(Json context) {
    auto request =
        application::read_value<application::AdjacentEnum<CatalogRequest>>(std::move(context));
    if (!request) {
        return std::unexpected(incompatible_metadata());
    }
    const CatalogCall& call = request->value;
    // Comes before the client is built, so refused arguments cause no traffic.
    if (auto checked = check_arguments(call); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    auto client = build_device_http_client();
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    const catalog::Address& device = address_of(call);
    // Has to precede the catalog call: a device with an unexpected identity is turned away before
    // its outings are requested.
    auto status = device_status(*client, device);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    auto reply =
        std::visit([&](const auto& arguments) { return catalog_reply(*client, arguments); }, call);
    if (!reply) {
        return reply;
    }
    (*reply)["device"] = device_json(*status, device);
    (*reply)["captured_at_unix_ms"] = transfer::unix_ms_now();
    (*reply)["units"] = units_json();
    (*reply)["status"] = "complete";
    // Runs after the shared fields are added, so they count towards the limit too.
    if (reply->dump().size() > reply_limit) {
        return std::unexpected(over_response_limit());
    }
    return reply;
}

}  // namespace kelvanor::worker::devices
