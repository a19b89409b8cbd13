/*
 * Gives the cloud catalog requests their JSON forms: declared specs for the tagged request and for
 * the worker request around it, and hand-built objects for live devices and the device catalog
 * request. CloudCatalogRequestKind joins the two specs: it reads and writes the variant through
 * RequestForm, and the worker request's spec names it as the kind of its request member. Each spec
 * is a function-local static, built on first use and shared by reference afterwards.
 */
#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"

#include "kelvanor-application/records/adjacent_enums.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application {
namespace {

template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The adjacent form of the request, over the variant the callers hold.
struct RequestForm {
    using Alternatives = CloudCatalogRequest;
    Alternatives value;
    static const AdjacentEnumSpec<Alternatives>& spec();
};

const AdjacentEnumSpec<CloudCatalogRequest>& RequestForm::spec() {
    using A = CloudCatalogRequest;
    // Each entry ties a tag name to a numbered place in CloudCatalogRequest, so reordering the
    // alternatives means renumbering here. A key other than operation and arguments is refused.
    // With tag_as_object set, {"operation":{"detail":null},"arguments":X} names the same variant
    // as {"operation":"detail","arguments":X}.
    static const auto spec = declare_adjacent_enum<A>(
        {.name = "Request",
         .identity = "kelvanor_desk::cloud::catalog::Request",
         .tag = "operation",
         .content = "arguments",
         .variants = {adjacent_unit<A, 0>("organizations"),
                      adjacent_newtype<A, 1, Record<ListLiveDevices>>("live_devices"),
                      adjacent_newtype<A, 2, Record<ListResources>>("list"),
                      adjacent_newtype<A, 3, Record<ResourceDetail>>("detail"),
                      adjacent_newtype<A, 4, Record<ResourceFilterOptions>>("filter_options"),
                      adjacent_newtype<A, 5, Record<DownloadArtifact>>("download")},
         .unknown_keys = UnknownKeys::refuse,
         .tag_as_object = true});
    return spec;
}

}  // namespace

// Reads into a local form first, so out keeps its old value when the read fails.
ReadResult CloudCatalogRequestKind::read(Json& value, Value& out, const ReadContext& context) {
    RequestForm form;
    auto read = AdjacentEnum<RequestForm>::read(value, form, context);
    if (read) {
        out = std::move(form.value);
    }
    return read;
}

Json CloudCatalogRequestKind::write(const Value& value) {
    return AdjacentEnum<RequestForm>::write(RequestForm{value});
}

SchemaType CloudCatalogRequestKind::schema_type() {
    return AdjacentEnum<RequestForm>::schema_type();
}

const RecordSpec<CloudCatalogWorkerRequest>& CloudCatalogWorkerRequest::spec() {
    using R = CloudCatalogWorkerRequest;
    static const auto spec = declare_record<R>(
        {.name = "WorkerRequest", .identity = "kelvanor_desk::cloud::catalog::WorkerRequest"},
        {field<&R::endpoint, kinds::Text>("endpoint"),
         field<&R::access_token, kinds::Text>(
             "access_token", {.description = "the session's access token; a secret"}),
         field<&R::authorization_generation, kinds::U64>("authorization_generation"),
         field<&R::request, CloudCatalogRequestKind>("request"),
         // The one member an array may leave off: a request that downloads nothing has no
         // staging lease.
         field<&R::staging_path, kinds::Optional<kinds::Text>>("staging_path",
                                                               {.defaulted = true})});
    return spec;
}

Json to_json(const CloudCatalogRequest& request) {
    return CloudCatalogRequestKind::write(request);
}

// The declared fields include access_token, so treat the resulting document as a secret too.
Json to_json(const CloudCatalogWorkerRequest& request) {
    return write_value<Record<CloudCatalogWorkerRequest>>(request);
}

// The keys are camelCase here, unlike the snake_case of the worker requests.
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

// An absent staging path is written as null, so the key is present either way.
Json to_json(const DeviceCatalogWorkerRequest& request) {
    Json value = Json::object();
    value["arguments"] = request.arguments;
    value["staging_path"] = optional_value(request.staging_path);
    return value;
}

}  // namespace kelvanor::application
