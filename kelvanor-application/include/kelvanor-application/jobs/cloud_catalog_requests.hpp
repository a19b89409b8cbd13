#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// The cloud catalog requests handed to the analysis worker. Optional values
// are written as null, never left out. The access token is a secret: it goes
// only into the request written to the worker, never into logs, errors or
// job status.
enum class CloudResource { events, outings, laps, track_definitions };

std::string_view cloud_resource_name(CloudResource resource);

struct CloudFilters {
    std::optional<std::string> cursor;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> q;
    std::vector<std::string> tags;
    std::optional<std::string> track_id;
    std::optional<std::string> event_id;
    std::optional<std::string> session_id;
    std::optional<std::string> driver;
    std::optional<std::string> assignment;
    std::optional<std::string> organization_id;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> updated_after;
    std::optional<bool> include_archived;
    std::optional<std::string> sort;
    std::optional<std::string> order;
};

struct ListOrganizations {};
struct ListLiveDevices {
    std::string organization_id;
};
struct ListResources {
    CloudResource resource = CloudResource::events;
    CloudFilters filters;
};
struct ResourceDetail {
    CloudResource resource = CloudResource::events;
    std::string id;
};
struct ResourceFilterOptions {
    CloudResource resource = CloudResource::events;
    std::string organization_id;
};
struct DownloadArtifact {
    CloudResource resource = CloudResource::events;
    std::string id;
    std::string artifact_id;
    std::string destination;
};

using CloudCatalogRequest = std::variant<ListOrganizations, ListLiveDevices, ListResources,
                                         ResourceDetail, ResourceFilterOptions, DownloadArtifact>;

struct CloudCatalogWorkerRequest {
    std::string endpoint;
    std::string access_token;
    std::uint64_t authorization_generation = 0;
    CloudCatalogRequest request;
    std::optional<std::string> staging_path;
};

// A live device session as the cloud reports it (camel-case keys).
struct LiveDevice {
    std::string device_id;
    std::string device_name;
    std::string telemetry_stream_id;
    std::string logical_session_id;
    std::string epoch_id;
    std::string started_at;
    std::string last_activity_at;
};

// The device catalog's request to the worker: its arguments and staging path.
struct DeviceCatalogWorkerRequest {
    Json arguments;
    std::optional<std::string> staging_path;
};

Json to_json(const CloudFilters& filters);
Json to_json(const CloudCatalogRequest& request);
Json to_json(const CloudCatalogWorkerRequest& request);
Json to_json(const LiveDevice& device);
Json to_json(const DeviceCatalogWorkerRequest& request);

}  // namespace kelvanor::application
