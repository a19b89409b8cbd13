#include "kelvanor-analysis-core/scripts/script_validation_report.hpp"

#include "kelvanor-analysis-core/scripts/script_meta_json.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace scripting = telemetry::scripting;

Json issue_json(const scripting::ScriptDiagnostic& issue) {
    Json value = Json::object();
    value["stage"] = issue.stage;
    value["message"] = issue.message;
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

std::expected<script_modules::ScriptModules, ApplicationError> read_modules(const Json& modules) {
    auto invalid = [] {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Invalid validation modules."));
    };
    if (modules.is_null()) {
        return script_modules::ScriptModules();
    }
    if (!modules.is_object()) {
        return invalid();
    }
    std::optional<std::string> main;
    if (const auto found = modules.find("main"); found != modules.end() && !found->is_null()) {
        if (!found->is_string()) {
            return invalid();
        }
        main = found->get<std::string>();
    }
    script_modules::ModuleSources sources;
    if (const auto found = modules.find("sources"); found != modules.end()) {
        if (!found->is_object()) {
            return invalid();
        }
        for (const auto& [name, text] : found->items()) {
            if (!text.is_string()) {
                return invalid();
            }
            sources.emplace(name, std::make_shared<const std::string>(text.get<std::string>()));
        }
    }
    return script_modules::ScriptModules(std::move(main), std::move(sources));
}

}  // namespace

application::Outcome validate_library_script(std::string_view source, const Json& context) {
    std::string path;
    scripting::ValidationOptions options;
    if (context.is_object()) {
        const auto found = context.find("path");
        if (found != context.end() && found->is_string()) {
            path = found->get<std::string>();
        }
        auto modules = read_modules(context.value("modules", Json(nullptr)));
        if (!modules) {
            return std::unexpected(modules.error());
        }
        options.modules = std::move(*modules);
    } else if (!context.is_null()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Invalid validation context."));
    }
    const auto validation = scripting::validate_script(path, source, {}, options);
    Json report = Json::object();
    report["ok"] = validation.valid;
    report["meta"] = validation.summary ? script_meta_json(*validation.summary) : Json(nullptr);
    report["errors"] = issues_json(validation.errors);
    report["warnings"] = issues_json(validation.warnings);
    if (validation.module) {
        report["module"] = true;
    }
    return report;
}

}  // namespace kelvanor::analysis
