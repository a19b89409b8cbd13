#pragma once
// A published script library of one script with a number input "gain" (default 2, from 0 to 10),
// as the library area publishes it beside the workspace.

#include <string>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk::testing {

inline LibraryScripts one_script_library(std::string path, std::string source,
                                         telemetry::scripting::ScriptKind kind) {
    namespace ts = telemetry::scripting;
    auto meta = std::make_shared<ts::ScriptMeta>();
    meta->kind = kind;
    meta->name = "Fixture";
    ts::NumberInputDecl gain;
    gain.default_value = 2.0;
    gain.min = 0.0;
    gain.max = 10.0;
    meta->inputs.push_back({.name = "gain", .description = std::nullopt, .kind = gain});
    auto script = std::make_shared<LibraryScript>();
    script->file_name = std::move(path);
    script->source = std::make_shared<const std::string>(std::move(source));
    script->meta = meta;
    script->kind = kind;
    return std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::vector<std::shared_ptr<const LibraryScript>>{script});
}

inline std::string source_revision(std::string_view source) {
    return telemetry::to_hex(telemetry::sha256(source));
}

}  // namespace kelvanor::desk::testing
