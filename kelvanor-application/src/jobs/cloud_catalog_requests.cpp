#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <typename R>
Json arguments_json(const R& arguments) {
    return write_value<Record<R>>(arguments);
}

const char* operation_name(const CloudCatalogRequest& request) {
    static constexpr const char* names[] = {"organizations", "live_devices",   "list",
                                            "detail",        "filter_options", "download"};
    return names[request.index()];
}

}  // namespace

Json to_json(const CloudCatalogRequest& request) {
    Json value = Json::object();
    value["operation"] = operation_name(request);
    if (!std::holds_alternative<ListOrganizations>(request)) {
        value["arguments"] = std::visit([](const auto& r) { return arguments_json(r); }, request);
    }
    return value;
}

Json to_json(const CloudCatalogWorkerRequest& request) {
    Json value = Json::object();
    value["endpoint"] = request.endpoint;
    value["access_token"] = request.access_token;
    value["authorization_generation"] = request.authorization_generation;
    value["request"] = to_json(request.request);
    value["staging_path"] = optional_value(request.staging_path);
    return value;
}

Json to_json(const LiveDevice& device) {
    Json value = Json::object();
    value["deviceId"] = device.device_id;
    value["deviceName"] = device.device_name;
    value["telemetryStreamId"] = device.telemetry_stream_id;
    value["logicalSessionId"] = device.logical_session_id;
    value["epochId"] = device.epoch_id;
    value["startedAt"] = device.started_at;
    value["lastActivityAt"] = device.last_activity_at;
    return value;
}

Json to_json(const DeviceCatalogWorkerRequest& request) {
    Json value = Json::object();
    value["arguments"] = request.arguments;
    value["staging_path"] = optional_value(request.staging_path);
    return value;
}

}  // namespace kelvanor::application
