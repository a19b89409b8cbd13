#include "kelvanor-worker/cloud/cloud_catalog.hpp"

#include <chrono>
#include <cstdlib>
#include <variant>

#include "../transfer/unix_time.hpp"
#include "../transfer/url_text.hpp"
#include "cloud_call.hpp"
#include "cloud_download.hpp"
#include "kelvanor-application/jobs/cloud_catalog_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::worker::cloud {
namespace {

using application::ApplicationError;
using application::CloudCatalogRequest;
using application::CloudCatalogWorkerRequest;
using application::CloudResource;
using application::ErrorCode;
using application::Json;
using application::Outcome;
using namespace std::chrono_literals;

constexpr std::size_t access_token_limit = 16'384;
constexpr std::uint64_t catalog_body_limit = 524'288;
constexpr std::uint64_t transport_retry_ms = 2000;

ApplicationError unavailable(std::string_view message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

// The known environment an endpoint names, and its base URL.
struct ResolvedEnvironment {
    const CloudEnvironment* environment;
    application::AbsoluteUrl base;
};

std::expected<ResolvedEnvironment, ApplicationError> resolve_cloud_environment(
    std::string_view endpoint, const CloudEnvironments& environments) {
    while (endpoint.ends_with('/')) {
        endpoint.remove_suffix(1);
    }
    for (const CloudEnvironment& environment : environments.known) {
        if (environment.origin == endpoint) {
            auto base = application::parse_absolute_url(environment.origin + "/");
            if (!base) {
                return std::unexpected(
                    ApplicationError::invalid_arguments("Invalid Orsolt Cloud environment."));
            }
            return ResolvedEnvironment{&environment, std::move(*base)};
        }
    }
    return std::unexpected(
        ApplicationError::invalid_arguments("Unknown Orsolt Cloud environment."));
}

bool is_usable_token(const std::string& token) {
    return !token.empty() && token.size() <= access_token_limit &&
           !telemetry::utf8::has_control_characters(token);
}

std::string_view kind_name(CloudResource resource) {
    switch (resource) {
        case CloudResource::events:
            return "event";
        case CloudResource::outings:
            return "outing";
        case CloudResource::laps:
            return "lap";
        case CloudResource::track_definitions:
            return "trackDefinition";
    }
    return "";
}

// The path below the base URL and the query of a catalog read.
struct CatalogCall {
    std::vector<std::string> segments;
    std::vector<application::CloudQueryPair> query;
};

CatalogCall catalog_call(const CloudCatalogRequest& request) {
    namespace cc = application::records::cloud_catalog;
    const auto segment = [](CloudResource resource) {
        return std::string(application::cloud_resource_wire_name(resource));
    };
    if (const auto* live = std::get_if<application::ListLiveDevices>(&request)) {
        return {{"live-devices"}, {{"organizationId", live->organization_id}}};
    }
    if (const auto* list = std::get_if<cc::List>(&request)) {
        return {{segment(list->resource)}, *application::cloud_filter_query(list->filters)};
    }
    if (const auto* detail = std::get_if<cc::Detail>(&request)) {
        return {{segment(detail->resource), detail->id}, {}};
    }
    if (const auto* options = std::get_if<cc::FilterOptions>(&request)) {
        return {{"resource-filter-options", std::string(kind_name(options->resource))},
                {{"organizationId", options->organization_id}}};
    }
    return {{"me"}, {}};
}

std::string call_url(const application::AbsoluteUrl& base, const CatalogCall& call) {
    application::AbsoluteUrl url = base;
    std::string path = url.path.empty() ? "/" : url.path;
    if (!path.ends_with('/')) {
        path += '/';
    }
    path += "v1";
    for (const std::string& segment : call.segments) {
        path += "/" + transfer::path_segment(segment);
    }
    url.path = path;
    url.query.reset();
    if (!call.query.empty()) {
        url.query = transfer::form_query(call.query);
    }
    url.fragment.reset();
    return transfer::url_text(url);
}

std::uint64_t retry_after_ms(const transfer::HttpHead& head) {
    const std::string* value = head.first("retry-after");
    const auto seconds = value ? transfer::read_unsigned_decimal(*value) : std::nullopt;
    if (!seconds) {
        return transport_retry_ms;
    }
    if (*seconds > 60) {
        return 60'000;
    }
    return std::max<std::uint64_t>(*seconds * 1000, 1000);
}

ApplicationError catalog_status_error(const transfer::HttpHead& head) {
    const long status = head.status;
    ErrorCode code = ErrorCode::unavailable;
    std::string_view message = "Orsolt Cloud is temporarily unavailable. Retry after a pause.";
    if (status == 400 || status == 422) {
        code = ErrorCode::invalid_arguments;
        message =
            "Orsolt Cloud rejected these filters. Inspect the collection's filter options and "
            "narrow the request.";
    } else if (status == 401) {
        message = "Orsolt Cloud authorization expired. Refresh the connection in Kelvanor.";
    } else if (status == 403) {
        message =
            "Orsolt Cloud denied access. Check the selected organization and your permissions.";
    } else if (status == 404) {
        code = ErrorCode::not_found;
        message = "The cloud resource was not found or is no longer accessible.";
    } else if (status == 429) {
        code = ErrorCode::busy;
        message = "Orsolt Cloud is rate limiting requests. Wait before retrying.";
    } else if (status >= 500 && status <= 599) {
        code = ErrorCode::busy;
    } else if (status >= 300 && status <= 399) {
        message = "Orsolt Cloud returned a redirect; credentials were not forwarded.";
    }
    ApplicationError error = ApplicationError::make(code, message);
    if (code == ErrorCode::busy) {
        error.retry_after_ms = retry_after_ms(head);
    }
    error.details["http_status"] = status;
    return error;
}

class CatalogReply : public transfer::LimitedBody {
  public:
    CatalogReply()
        : LimitedBody(catalog_body_limit,
                      ApplicationError::make(ErrorCode::limit_exceeded,
                                             "The cloud response exceeds 512 KiB. Reduce the page "
                                             "size or narrow the filters.")) {}

    std::optional<ApplicationError> check_head(const transfer::HttpHead& head) override {
        if (head.status < 200 || head.status > 299) {
            return catalog_status_error(head);
        }
        return std::nullopt;
    }
};

constexpr std::array<std::string_view, 7> live_device_keys = {
    "deviceId", "deviceName", "telemetryStreamId", "logicalSessionId",
    "epochId",  "startedAt",  "lastActivityAt"};

// One member of a record given as an object (by key) or as an array (by
// position); nothing when it is missing.
const Json* record_member(const Json& record, std::string_view key, std::size_t position) {
    if (record.is_array()) {
        return position < record.size() ? &record[position] : nullptr;
    }
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

// A live device, as an object (unknown keys skipped) or as an array of its
// seven values in order: each a text, written again under its key.
std::optional<Json> rewrite_live_device(const Json& item) {
    if (!item.is_object() && !(item.is_array() && item.size() == live_device_keys.size())) {
        return std::nullopt;
    }
    Json device = Json::object();
    for (std::size_t position = 0; position < live_device_keys.size(); ++position) {
        const std::string_view key = live_device_keys[position];
        const Json* value = record_member(item, key, position);
        if (value == nullptr || !value->is_string()) {
            return std::nullopt;
        }
        device[std::string(key)] = *value;
    }
    return device;
}

// The live devices read and written again: the seven keys of every item,
// and the next cursor. The answer is an object (other shapes are refused
// before); its items may be objects or arrays.
std::optional<Json> rewrite_live_devices(const Json& answer) {
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) {
        return std::nullopt;
    }
    Json out_items = Json::array();
    for (const Json& item : *items) {
        auto device = rewrite_live_device(item);
        if (!device) {
            return std::nullopt;
        }
        out_items.push_back(std::move(*device));
    }
    Json cursor = nullptr;
    if (const auto next = answer.find("nextCursor"); next != answer.end()) {
        if (!next->is_string() && !next->is_null()) {
            return std::nullopt;
        }
        cursor = *next;
    }
    Json out = Json::object();
    out["items"] = std::move(out_items);
    out["nextCursor"] = std::move(cursor);
    return out;
}

std::expected<Json, ApplicationError> kind_result(const CloudCatalogRequest& request, Json answer) {
    if (std::holds_alternative<application::ListOrganizations>(request)) {
        const auto organizations = answer.find("organizations");
        if (organizations == answer.end() || !organizations->is_array()) {
            return std::unexpected(
                unavailable("Orsolt Cloud returned an invalid organization list."));
        }
        Json result = Json::object();
        result["organizations"] = std::move(*organizations);
        return result;
    }
    if (std::holds_alternative<application::ListLiveDevices>(request)) {
        auto rewritten = rewrite_live_devices(answer);
        if (!rewritten) {
            return std::unexpected(
                unavailable("Orsolt Cloud returned an invalid live-device list."));
        }
        return std::move(*rewritten);
    }
    return answer;
}

Outcome read_catalog(const CloudCatalogWorkerRequest& request,
                     const ResolvedEnvironment& resolved) {
    const std::string url = call_url(resolved.base, catalog_call(request.request));
    auto client = build_cloud_client(*resolved.environment);
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    const transfer::HttpExchange exchange{
        .method = "GET",
        .url = url,
        .headers = {{"Authorization", "Bearer " + request.access_token},
                    {"Accept", "application/json"}}};
    CatalogReply reply;
    if (auto performed = client->perform(exchange, reply); !performed) {
        return std::unexpected(performed.error().refused
                                   ? std::move(*performed.error().refused)
                                   : cloud_transport_error(performed.error().timed_out));
    }
    Json answer = Json::parse(reply.body(), nullptr, false);
    if (answer.is_discarded()) {
        return std::unexpected(unavailable("Orsolt Cloud returned an invalid catalog response."));
    }
    if (!answer.is_object()) {
        return std::unexpected(unavailable("Orsolt Cloud returned an unexpected catalog shape."));
    }
    auto result = kind_result(request.request, std::move(answer));
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    Json value = Json::object();
    value["domain"] = "orsolt_cloud_catalog";
    value["endpoint"] = request.endpoint;
    value["authorization_generation"] = request.authorization_generation;
    value["queried_at_unix_ms"] = transfer::unix_ms_now();
    value["request"] = application::to_json(request.request);
    value["result"] = std::move(*result);
    value["status"] = "complete";
    value["telemetry_loaded"] = false;
    return value;
}

}  // namespace

std::expected<transfer::HttpClient, ApplicationError> build_cloud_client(
    const CloudEnvironment& environment) {
    auto client = transfer::build_http_client({.user_agent = "Kelvanor-Assistant/0.1.0",
                                               .connect_timeout = 3s,
                                               .default_timeout = 15s,
                                               .ignore_proxies = false,
                                               .decode_gzip = false,
                                               .ca_file = environment.ca_file});
    if (!client) {
        return std::unexpected(cloud_transport_error(false));
    }
    return std::move(*client);
}

ApplicationError cloud_transport_error(bool timed_out) {
    return ApplicationError::retry_later(
        ErrorCode::busy,
        timed_out ? "Orsolt Cloud timed out. Retry after a pause."
                  : "The Orsolt Cloud request failed. Check connectivity and retry after a pause.",
        transport_retry_ms);
}

const CloudEnvironments& known_cloud_environments() {
    static const CloudEnvironments environments{
        .known = {{.origin = "https://api.orsolt-telemetry.com"},
                  {.origin = "https://api.development.orsolt-telemetry.com"},
                  {.origin = "http://127.0.0.1:8080"}}};
    return environments;
}

Outcome handle_cloud_catalog_request(Json context, const CloudEnvironments& environments) {
    auto request =
        application::read_value<application::Record<CloudCatalogWorkerRequest>>(std::move(context));
    if (!request) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Invalid private cloud request."));
    }
    auto resolved = resolve_cloud_environment(request->endpoint, environments);
    if (!resolved) {
        return std::unexpected(std::move(resolved.error()));
    }
    if (auto valid = application::validate_cloud_request(request->request); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (!is_usable_token(request->access_token)) {
        return std::unexpected(unavailable(
            "Orsolt Cloud authorization is invalid. Refresh the connection in Kelvanor."));
    }
    if (std::holds_alternative<application::DownloadArtifact>(request->request)) {
        return download_cloud_artifact(*request, resolved->base, *resolved->environment);
    }
    return read_catalog(*request, *resolved);
}

}  // namespace kelvanor::worker::cloud
