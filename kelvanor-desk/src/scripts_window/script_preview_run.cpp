/*
 * Turns one preview run of a script into a worker request and carries it through to a decoded
 * result. run_preview waits for the target outing's snapshot, and for a second one when the
 * reference lap lies in another outing; preview_run_request then picks one of two JSON shapes from
 * them. A stage that fails ends the coroutine with its own error, so each later stage works on a
 * value that is there.
 */
#include "kelvanor-desk/scripts_window/script_preview_run.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/math_channels/preview_worker_requests.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace scripting_records = application::records::scripting;

// Returns nullopt when resolving finds no module sources, so that the caller leaves "modules" out
// instead of sending it empty.
std::optional<Json> modules_of(const PreviewRunInputs& inputs) {
    const script_modules::ScriptModules modules = resolve_script_modules(
        inputs.script_path, inputs.script, library_module_sources(inputs.library));
    if (modules.sources().empty())
        return std::nullopt;
    return application::write_value<scripting_records::ScriptModules>(modules);
}

// With no overrides this is an empty object, not null, and the member is sent all the same.
Json overrides_of(const PreviewRunInputs& inputs) {
    Json out = Json::object();
    for (const auto& [name, value] : inputs.overrides)
        out[name] = value;
    return out;
}

Json id_or_null(const std::optional<application::Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

// What the script runs with, present only when there is any.
void add_run_extras(Json& out, const PreviewRunInputs& inputs) {
    if (auto modules = modules_of(inputs))
        out["modules"] = std::move(*modules);
    if (inputs.settings && !inputs.settings->empty())
        out["settings"] =
            application::write_value<application::records::units::ScriptSettings>(*inputs.settings);
}

// Without a reference lap the reference outing is ignored, even if it differs, so no second
// snapshot is waited for.
bool reference_elsewhere(const PreviewRunInputs& inputs) {
    return inputs.reference_lap && inputs.reference_outing != inputs.outing;
}

}  // namespace

// A null reference means that one source serves both laps: the source's members and the run's own
// share one flat object. Otherwise each source gets its own object, and the run's members move
// into "selection".
application::WorkerRequest preview_run_request(const PreviewRunInputs& inputs,
                                               const application::CatalogSnapshot& target,
                                               const application::CatalogSnapshot* reference) {
    if (reference == nullptr) {
        Json arguments = preview_source_arguments(target);
        arguments.erase("query");  // the kind's tag goes after the members that name the source
        arguments["lap"] = id_or_null(inputs.lap);
        arguments["reference"] = id_or_null(inputs.reference_lap);
        arguments["overrides"] = overrides_of(inputs);
        arguments["max_points"] = preview_max_points;
        arguments["query"] = "preview";
        arguments["script"] = inputs.script;
        add_run_extras(arguments, inputs);
        return {"telemetry", "", std::move(arguments)};
    }
    Json selection = Json::object();
    selection["query"] = "preview";
    selection["script"] = inputs.script;
    selection["lap"] = id_or_null(inputs.lap);
    selection["overrides"] = overrides_of(inputs);
    selection["max_points"] = preview_max_points;
    add_run_extras(selection, inputs);
    Json arguments = Json::object();
    // Both sources go in whole, with their own "query"; the run's "query" sits in "selection", so
    // the two cannot overwrite each other.
    arguments["target"] = preview_source_arguments(target);
    arguments["reference"] = preview_source_arguments(*reference);
    arguments["reference_lap"] = id_or_null(inputs.reference_lap);
    arguments["selection"] = std::move(selection);
    return {"telemetry_reference", "", std::move(arguments)};
}

// The inputs, link and token are taken by value because the coroutine uses them after its waits,
// when the caller's own may be gone.
application::Task<PreviewOutcome> run_preview(PreviewRunInputs inputs, ScriptPreviewLink link,
                                              application::JobToken cancel) {
    auto target = co_await wait_for_preview_snapshot(link.sources, inputs.outing, cancel);
    if (!target)
        co_return std::unexpected(std::move(target.error()));
    PreviewRequest request;
    request.outings.push_back(*target);
    if (reference_elsewhere(inputs)) {
        auto reference =
            co_await wait_for_preview_snapshot(link.sources, inputs.reference_outing, cancel);
        if (!reference)
            co_return std::unexpected(std::move(reference.error()));
        request.outings.push_back(*reference);
        request.request = preview_run_request(inputs, **target, reference->get());
    } else {
        request.request = preview_run_request(inputs, **target, nullptr);
    }
    auto reply = co_await send_preview_request(std::move(request), link.service, cancel);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto value = preview_reply_value(*reply);
    if (!value)
        co_return std::unexpected(std::move(value.error()));
    // A reply that is no object, or has no "result", is decoded as null instead of ending in an
    // error. The end() in the other branch merely gives found a value; the next line tests
    // is_object() again before using it.
    const auto found = value->is_object() ? value->find("result") : value->end();
    const Json result = value->is_object() && found != value->end() ? *found : Json(nullptr);
    co_return std::make_shared<const PreviewResult>(decode_preview_result(result));
}

}  // namespace kelvanor::desk
