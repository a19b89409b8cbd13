#include "kelvanor-application/telemetry_sources/request_preparation.hpp"

#include "kelvanor-application/telemetry_sources/capture_context.hpp"

namespace kelvanor::application {
namespace {

bool has_string_member(const Json& value, const char* key) {
    return value.is_object() && value.contains(key) && value[key].is_string();
}

void set_settings_on_sources(Json& list, const Json& settings) {
    if (!list.is_array()) {
        return;
    }
    for (Json& element : list) {
        if (has_string_member(element, "source")) {
            element["settings"] = settings;
        }
    }
}

void set_settings_on_scripts(Json& aggregations, const Json& settings) {
    if (!aggregations.is_array()) {
        return;
    }
    for (Json& element : aggregations) {
        if (element.is_object() && element.contains("script") &&
            has_string_member(element["script"], "source")) {
            element["script"]["settings"] = settings;
        }
    }
}

// The copies set here are not descended into again, so settings that look
// like queries themselves cannot make the walk go on.
void apply_to_object(Json& object, const Json& settings) {
    for (auto& [key, member] : object.items()) {
        if (key != "settings") {
            apply_script_settings(member, settings);
        }
    }
    if (object.contains("query") && object["query"] == "preview") {
        object["settings"] = settings;
    }
    if (object.contains("math")) {
        set_settings_on_sources(object["math"], settings);
    }
    if (object.contains("aggregations")) {
        set_settings_on_scripts(object["aggregations"], settings);
    }
}

}  // namespace

// The whole context value goes, its track included, for every kind of query: the worker keeps
// the laps it detects against the context's track for the source until the context's revision
// changes, so a context sent without its track would leave it the file's own laps for later
// queries of the same revision.
Json analysis_context_for_request(const CatalogSnapshot& snapshot) {
    if (!snapshot.context) {
        return nullptr;
    }
    Json context = Json::object();
    context["revision"] = snapshot.context->generation;
    context["native_revision"] = snapshot.context->revision;
    context["value"] = snapshot.context->document;
    return context;
}

Json describe_snapshot_into_request(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms,
                                    Json& request) {
    const AcceptedBoundary& boundary = *snapshot.boundary;
    request["source"] = boundary.source_id.to_string();
    request["through"] = boundary.last_ordinal;
    request["native_revision"] =
        boundary.native_revision ? Json(*boundary.native_revision) : Json(nullptr);
    request["snapshot"] = snapshot.snapshot_id.to_string();
    request["analysis_context"] = analysis_context_for_request(snapshot);
    return capture_context(snapshot, reuse_age_ms);
}

std::expected<PreparedCapture, ApplicationError> capture_for_request(
    TelemetrySources& sources, const Uuid& source_id, const std::optional<Uuid>& snapshot,
    Json& request) {
    auto captured = sources.capture_snapshot_gated(source_id, snapshot);
    if (!captured) {
        return std::unexpected(captured.error());
    }
    Json context =
        describe_snapshot_into_request(*captured->snapshot, captured->reuse_age_ms, request);
    return PreparedCapture{std::move(captured->snapshot), std::move(context)};
}

void apply_script_settings(Json& value, const Json& settings) {
    if (!settings.is_object() || settings.empty()) {
        return;
    }
    if (value.is_array()) {
        for (Json& element : value) {
            apply_script_settings(element, settings);
        }
        return;
    }
    if (value.is_object()) {
        apply_to_object(value, settings);
    }
}

}  // namespace kelvanor::application
