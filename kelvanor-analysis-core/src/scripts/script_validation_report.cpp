/*
 * Validates a library script and turns the findings into a JSON report. validate_library_script
 * takes the optional modules and path from the context, runs the validator and writes its summary,
 * errors and warnings. A script that fails validation still yields a report; an error is returned
 * only when the modules cannot be read.
 */
#include "kelvanor-analysis-core/scripts/script_validation_report.hpp"

#include "kelvanor-analysis-core/scripts/script_meta_json.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::Json;
namespace scripting = telemetry::scripting;

Json issue_json(const scripting::ScriptDiagnostic& issue) {
    Json value = Json::object();
    value["stage"] = issue.stage;
    value["message"] = issue.message;
    // A finding without a line has null here, so the key is present either way.
    value["line"] = issue.line ? Json(*issue.line) : Json(nullptr);
    return value;
}

Json issues_json(const std::vector<scripting::ScriptDiagnostic>& issues) {
    Json list = Json::array();
    for (const auto& issue : issues) {
        list.push_back(issue_json(issue));
    }
    return list;
}

// The module set the script may require: the record's own reading of
// `modules` when the context has that key, null included, else none.
std::expected<script_modules::ScriptModules, ApplicationError> read_modules(const Json& context) {
    // A context that is not an object, such as null, means that the script has no modules; it is
    // not an error.
    if (!context.is_object()) {
        return script_modules::ScriptModules();
    }
    const auto found = context.find("modules");
    if (found == context.end()) {
        return script_modules::ScriptModules();
    }
    auto modules =
        application::read_value<application::records::scripting::ScriptModules>(Json(*found));
    if (!modules) {
        return std::unexpected(ApplicationError::invalid_arguments(std::move(modules.error())));
    }
    return std::move(*modules);
}

}  // namespace

application::Outcome validate_library_script(std::string_view source, const Json& context) {
    auto modules = read_modules(context);
    if (!modules) {
        return std::unexpected(std::move(modules.error()));
    }
    // A missing path, or one that is not a string, leaves this empty and validation goes on.
    std::string path;
    if (context.is_object()) {
        const auto found = context.find("path");
        if (found != context.end() && found->is_string()) {
            path = found->get<std::string>();
        }
    }
    scripting::ValidationOptions options;
    options.modules = std::move(*modules);
    const auto validation = scripting::validate_script(path, source, {}, options);
    Json report = Json::object();
    report["ok"] = validation.valid;
    // Null when the validator gives no summary, so readers must not expect metadata in every
    // report.
    report["meta"] = validation.summary ? script_meta_json(*validation.summary) : Json(nullptr);
    report["errors"] = issues_json(validation.errors);
    report["warnings"] = issues_json(validation.warnings);
    // The key appears only for a module; its absence, not a false value, marks other scripts.
    if (validation.module) {
        report["module"] = true;
    }
    return report;
}

}  // namespace kelvanor::analysis
