/*
 * Resolves the scripts that a telemetry query carries, so that the JSON handed on holds source and
 * modules in place of library references. selection_worker_query drives it: a preview gets its
 * modules before the selection is written to JSON, while an aggregate has its script entries
 * replaced afterwards, in the JSON. Library files are read through run_blocking, in closures that
 * own copies of their inputs. The context is passed by reference and must outlive each coroutine.
 */
#include "query_scripts.hpp"

#include "blocking_task.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application {
namespace {

constexpr const char* no_library_for_requires =
    "The script library is unavailable to resolve require calls.";
constexpr const char* no_library_for_aggregations =
    "The script library is unavailable to resolve aggregation scripts.";

// A resolved entry holds an object under script, not a string, so it fails this test and a second
// pass would leave it alone.
bool is_library_script_entry(const Json& entry) {
    return entry.is_object() && entry.contains("script") && entry["script"].is_string();
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
    if (object.contains(key) && object[key].is_string()) {
        return object[key].get<std::string>();
    }
    return std::nullopt;
}

// The listing declares a channel input for the script's path.
bool listing_declares_channel_input(const Json& scripts_area, const std::string& path) {
    if (!scripts_area.is_array()) {
        return false;
    }
    // A matching entry without a channel input does not end the search; a later entry with the
    // same path can still declare one.
    for (const Json& entry : scripts_area) {
        if (!entry.is_object() || !entry.contains("path") || entry["path"] != path) {
            continue;
        }
        const Json* inputs =
            entry.contains("meta") && entry["meta"].is_object() && entry["meta"].contains("inputs")
                ? &entry["meta"]["inputs"]
                : nullptr;
        if (inputs && inputs->is_array()) {
            for (const Json& input : *inputs) {
                if (input.is_object() && input.contains("kind") && input["kind"] == "channel") {
                    return true;
                }
            }
        }
    }
    return false;
}

// Number inputs go to `arguments`, channel inputs to `inputs` as bindings.
struct SplitArguments {
    Json numbers = Json::object();
    Json inputs = Json::object();
};

// Sorts by the shape of each value: {"gain": 2, "speed": {"system": "a", "channel": "b"}} gives
// numbers {"gain": 2.0} and inputs {"speed": {"channel": {"system": "a", "name": "b"}}}. A value
// with a predefined key is passed through whole, and arguments that are not an object, such as
// null, give two empty objects.
SplitArguments split_script_arguments(const Json& arguments) {
    SplitArguments split;
    if (!arguments.is_object()) {
        return split;
    }
    for (const auto& [name, value] : arguments.items()) {
        if (value.is_number()) {
            split.numbers[name] = value.get<double>();
        } else if (value.contains("predefined")) {
            split.inputs[name] = value;
        } else {
            Json channel = Json::object();
            channel["system"] = value["system"];
            channel["name"] = value["channel"];
            split.inputs[name] = Json{{"channel", std::move(channel)}};
        }
    }
    return split;
}

// Builds a whole new entry around the script object, so other keys of the old entry do not carry
// over. modules and inputs are left out when empty, and channel_inputs appears only when true.
Json resolved_aggregation(const std::string& path, const LoadedScript& loaded, SplitArguments split,
                          bool channel_inputs) {
    Json script = Json::object();
    script["path"] = path;
    script["source"] = loaded.source;
    if (!loaded.modules.sources().empty()) {
        script["modules"] = modules_json(loaded.modules);
    }
    script["arguments"] = std::move(split.numbers);
    if (!split.inputs.empty()) {
        script["inputs"] = std::move(split.inputs);
    }
    if (channel_inputs) {
        script["channel_inputs"] = true;
    }
    return Json{{"script", std::move(script)}};
}

}  // namespace

Json modules_json(const script_modules::ScriptModules& modules) {
    return write_value<records::scripting::ScriptModules>(modules);
}

// Dereferences library_root without a test, so the caller must have made sure it is set, as
// resolve_aggregation_scripts does.
Task<std::expected<LoadedScript, ApplicationError>> load_script_apart(
    TelemetryJobContext& context, std::string path, std::optional<std::string> revision) {
    // The work is a named local: GCC 12 destroys a closure temporary inside a
    // co_await operand twice when its captures own memory.
    auto work = [root = *context.library_root, path = std::move(path),
                 revision = std::move(revision)] {
        return load_library_script(root, path, revision);
    };
    auto loaded = co_await run_blocking(*context.blocking, std::move(work));
    co_return loaded;
}

Task<std::expected<script_modules::ScriptModules, ApplicationError>> resolve_script_modules(
    TelemetryJobContext& context, std::string source, std::optional<std::string> path) {
    using Result = std::expected<script_modules::ScriptModules, ApplicationError>;
    if (!path) {
        co_return script_modules::ScriptModules{};
    }
    if (!context.library_root) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, no_library_for_requires));
    }
    // The work is a named local: GCC 12 destroys a closure temporary inside a co_await operand
    // twice when its captures own memory.
    auto work = [root = *context.library_root, source = std::move(source),
                 path = std::move(path)]() -> Result {
        // The given text is the main script; the file at its path is not read.
        if (auto checked = resolve_library_script_path(root, *path); !checked) {
            return std::unexpected(checked.error());
        }
        // A require that cannot be resolved is left out of the bundle and is no error here; the
        // path check above is what can fail.
        return build_script_modules(path, source, root);
    };
    auto modules = co_await run_blocking(*context.blocking, std::move(work));
    co_return modules;
}

// Entries are handled one after another and the first failure stops the loop, with the entries
// before it already replaced in the caller's list. The library is needed only once a library entry
// turns up: a list of built-in entries succeeds without one.
Task<std::expected<void, ApplicationError>> resolve_aggregation_scripts(
    TelemetryJobContext& context, Json& aggregations) {
    for (Json& entry : aggregations) {
        if (!is_library_script_entry(entry)) {
            continue;
        }
        if (!context.library_root) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::unavailable, no_library_for_aggregations));
        }
        const std::string path = entry["script"].get<std::string>();
        SplitArguments split =
            split_script_arguments(entry.contains("arguments") ? entry["arguments"] : Json());
        // Worked out before split is moved below. The listing is consulted only when the arguments
        // bind no channel, so a script that declares a channel input is marked even if the caller
        // left it unbound.
        const bool channel_inputs =
            !split.inputs.empty() || listing_declares_channel_input(context.scripts_area, path);
        auto loaded =
            co_await load_script_apart(context, path, optional_text(entry, "script_revision"));
        if (!loaded) {
            co_return std::unexpected(loaded.error());
        }
        entry = resolved_aggregation(path, *loaded, std::move(split), channel_inputs);
    }
    co_return std::expected<void, ApplicationError>{};
}

Task<std::expected<Json, ApplicationError>> selection_worker_query(
    TelemetryJobContext& context, records::telemetry::Selection selection) {
    if (auto* preview = std::get_if<records::telemetry::PreviewSelection>(&selection.value)) {
        auto modules = co_await resolve_script_modules(context, preview->script, preview->path);
        if (!modules) {
            co_return std::unexpected(modules.error());
        }
        // Set before write_value runs, because the query is written from the selection.
        preview->modules = std::move(*modules);
    }
    Json query = write_value<TaggedEnum<records::telemetry::Selection>>(selection);
    if (std::holds_alternative<records::telemetry::AggregateSelection>(selection.value)) {
        // The callee gets a reference into query, so its replacements land in the value returned
        // below.
        if (auto resolved = co_await resolve_aggregation_scripts(context, query["aggregations"]);
            !resolved) {
            co_return std::unexpected(resolved.error());
        }
    }
    co_return query;
}

}  // namespace kelvanor::application
