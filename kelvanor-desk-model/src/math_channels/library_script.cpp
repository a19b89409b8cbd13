#include "kelvanor-desk-model/math_channels/library_script.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk-model/math_channels/stored_script_meta.hpp"
#include "kelvanor-script-modules/module_paths.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace stored = application::records::script_library;
using telemetry::scripting::script_kind_name;

std::optional<ScriptKind> kind_named(std::string_view name) {
    for (ScriptKind kind : {ScriptKind::Math, ScriptKind::Events, ScriptKind::Aggregation})
        if (script_kind_name(kind) == name)
            return kind;
    return std::nullopt;
}

// The declaration as the assistant and the next launch read it back.
Json write_meta(const telemetry::scripting::ScriptMeta& meta) {
    return application::write_value<application::Record<stored::ScriptMeta>>(
        stored_script_meta(meta));
}

// A stored declaration that does not read back is parsed again by the first scan.
SharedScriptMeta read_meta(const Json& record) {
    const auto found = record.find("meta");
    if (found == record.end() || found->is_null())
        return nullptr;
    auto meta = application::read_value<application::Record<stored::ScriptMeta>>(*found);
    if (!meta)
        return nullptr;
    return std::make_shared<const telemetry::scripting::ScriptMeta>(script_meta_from_stored(*meta));
}

std::optional<std::string> type_error(const Json& record, const char* key, bool text) {
    const auto found = record.find(key);
    if (found == record.end())
        return std::string("missing field `") + key + "`";
    if (text ? !found->is_string() : !found->is_boolean())
        return std::string("`") + key + (text ? "` is not a string" : "` is not a boolean");
    return std::nullopt;
}

std::expected<std::shared_ptr<const LibraryScript>, std::string> read_record(const Json& record) {
    if (!record.is_object())
        return std::unexpected(std::string("a stored script is not an object"));
    for (const auto& [key, text] :
         {std::pair{"file_name", true}, std::pair{"source", true}, std::pair{"kind", true},
          std::pair{"read_failed", false}, std::pair{"module", false}})
        if (auto error = type_error(record, key, text))
            return std::unexpected(*error);
    const std::string kind_text = record["kind"].get<std::string>();
    const auto kind = kind_named(kind_text);
    if (!kind)
        return std::unexpected("unknown script kind `" + kind_text + "`");
    auto script = std::make_shared<LibraryScript>();
    script->file_name = record["file_name"].get<std::string>();
    script->source = std::make_shared<const std::string>(record["source"].get<std::string>());
    script->kind = *kind;
    script->read_failed = record["read_failed"].get<bool>();
    script->module = record["module"].get<bool>();
    if (const auto error = record.find("error"); error != record.end() && error->is_string())
        script->error = error->get<std::string>();
    script->meta = read_meta(record);
    script->restored = !script->meta && !script->module && !script->error;
    return script;
}

}  // namespace

bool is_module_file_name(std::string_view file_name) {
    return file_name.size() >= 4 && script_modules::starts_with_lib_prefix(file_name);
}

Json write_library_scripts(const std::vector<std::shared_ptr<const LibraryScript>>& scripts) {
    Json out = Json::array();
    for (const auto& script : scripts)
        out.push_back(Json{{"file_name", script->file_name},
                           {"source", *script->source},
                           {"meta", script->meta ? write_meta(*script->meta) : Json(nullptr)},
                           {"kind", script_kind_name(script->kind)},
                           {"error", script->error ? Json(*script->error) : Json(nullptr)},
                           {"read_failed", script->read_failed},
                           {"module", script->module}});
    return out;
}

std::expected<std::vector<std::shared_ptr<const LibraryScript>>, std::string> read_library_scripts(
    const Json& stored) {
    if (!stored.is_array())
        return std::unexpected(std::string("the stored scripts are not a list"));
    std::vector<std::shared_ptr<const LibraryScript>> scripts;
    for (const Json& record : stored) {
        auto script = read_record(record);
        if (!script)
            return std::unexpected(script.error());
        scripts.push_back(std::move(*script));
    }
    return scripts;
}

}  // namespace kelvanor::desk
