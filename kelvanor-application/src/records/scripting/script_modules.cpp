#include "kelvanor-application/records/scripting/script_modules.hpp"

namespace kelvanor::application::records::scripting {

const RecordSpec<ScriptModules>& ScriptModules::spec() {
    static const auto spec = declare_record<ScriptModules>(
        {.name = "ScriptModules",
         .identity = "kelvanor_application::scripting::ScriptModules",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&ScriptModules::main, kinds::Optional<kinds::Text>>(
             "main", {.defaulted = true,
                      .omit = Omit::when_none,
                      .description = "the main module, as the script module resolver takes it"}),
         application::field<&ScriptModules::sources, kinds::Map<kinds::Text>>(
             "sources", {.defaulted = true,
                         .omit = Omit::when_empty,
                         .description = "module source text by module name"})});
    return spec;
}

::kelvanor::script_modules::ScriptModules to_resolver_modules(const ScriptModules& record) {
    ::kelvanor::script_modules::ModuleSources sources;
    for (const auto& [path, source] : record.sources) {
        sources.emplace(path, std::make_shared<const std::string>(source));
    }
    return {record.main, std::move(sources)};
}

}  // namespace kelvanor::application::records::scripting
