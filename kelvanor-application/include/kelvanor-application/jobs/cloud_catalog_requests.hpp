#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"

namespace kelvanor::application {

// The cloud catalog requests handed to the analysis worker: the operations'
// argument records, written by their one declaration. Optional values are
// written as null, never left out. The access token is a secret: it goes
// only into the request written to the worker, never into logs, errors or
// job status.
using CloudResource = records::cloud_catalog::Resource;
using CloudFilters = records::cloud_catalog::Filters;
using ListOrganizations = records::cloud_catalog::Empty;
using ListLiveDevices = records::cloud_catalog::live_devices::ListLiveDevices;
using ListResources = records::cloud_catalog::List;
using ResourceDetail = records::cloud_catalog::Detail;
using ResourceFilterOptions = records::cloud_catalog::FilterOptions;
using DownloadArtifact = records::cloud_catalog::Download;

using CloudCatalogRequest = std::variant<ListOrganizations, ListLiveDevices, ListResources,
                                         ResourceDetail, ResourceFilterOptions, DownloadArtifact>;

// The request as written: {"operation": name, "arguments": record}, the arguments left out for
// `organizations`.
struct CloudCatalogRequestKind {
    using Value = CloudCatalogRequest;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

struct CloudCatalogWorkerRequest {
    std::string endpoint;
    std::string access_token;
    std::uint64_t authorization_generation = 0;
    CloudCatalogRequest request;
    std::optional<std::string> staging_path;
    static const RecordSpec<CloudCatalogWorkerRequest>& spec();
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

Json to_json(const CloudCatalogRequest& request);
Json to_json(const CloudCatalogWorkerRequest& request);
Json to_json(const LiveDevice& device);
Json to_json(const DeviceCatalogWorkerRequest& request);

}  // namespace kelvanor::application
