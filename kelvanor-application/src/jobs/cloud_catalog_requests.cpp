#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

namespace kelvanor::application {
namespace {

template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json resource_json(CloudResource resource) {
    return std::string(cloud_resource_name(resource));
}

Json arguments_json(const ListOrganizations&) {
    return nullptr;
}

Json arguments_json(const ListLiveDevices& request) {
    return Json{{"organization_id", request.organization_id}};
}

Json arguments_json(const ListResources& request) {
    Json value = Json::object();
    value["resource"] = resource_json(request.resource);
    value["filters"] = to_json(request.filters);
    return value;
}

Json arguments_json(const ResourceDetail& request) {
    Json value = Json::object();
    value["resource"] = resource_json(request.resource);
    value["id"] = request.id;
    return value;
}

Json arguments_json(const ResourceFilterOptions& request) {
    Json value = Json::object();
    value["resource"] = resource_json(request.resource);
    value["organization_id"] = request.organization_id;
    return value;
}

Json arguments_json(const DownloadArtifact& request) {
    Json value = Json::object();
    value["resource"] = resource_json(request.resource);
    value["id"] = request.id;
    value["artifact_id"] = request.artifact_id;
    value["destination"] = request.destination;
    return value;
}

const char* operation_name(const CloudCatalogRequest& request) {
    static constexpr const char* names[] = {"organizations", "live_devices",   "list",
                                            "detail",        "filter_options", "download"};
    return names[request.index()];
}

}  // namespace

std::string_view cloud_resource_name(CloudResource resource) {
    switch (resource) {
        case CloudResource::events:
            return "events";
        case CloudResource::outings:
            return "outings";
        case CloudResource::laps:
            return "laps";
        case CloudResource::track_definitions:
            return "track_definitions";
    }
    return "events";
}

Json to_json(const CloudFilters& filters) {
    Json value = Json::object();
    value["cursor"] = optional_value(filters.cursor);
    value["limit"] = optional_value(filters.limit);
    value["q"] = optional_value(filters.q);
    value["tags"] = filters.tags;
    value["track_id"] = optional_value(filters.track_id);
    value["event_id"] = optional_value(filters.event_id);
    value["session_id"] = optional_value(filters.session_id);
    value["driver"] = optional_value(filters.driver);
    value["assignment"] = optional_value(filters.assignment);
    value["organization_id"] = optional_value(filters.organization_id);
    value["from"] = optional_value(filters.from);
    value["to"] = optional_value(filters.to);
    value["updated_after"] = optional_value(filters.updated_after);
    value["include_archived"] = optional_value(filters.include_archived);
    value["sort"] = optional_value(filters.sort);
    value["order"] = optional_value(filters.order);
    return value;
}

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
