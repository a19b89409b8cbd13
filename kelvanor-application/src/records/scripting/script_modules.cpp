/*
 * Reads and writes a bundle of script modules as a JSON object with an optional main module and a
 * map from module name to source text. ScriptModulesForm is the plain shape that JSON is read into
 * and written from; the real value, whose sources are shared immutable strings, is built from it
 * or unpacked into it.
 */
#include "kelvanor-application/records/scripting/script_modules.hpp"

#include <map>
#include <optional>
#include <string>

namespace kelvanor::application::records::scripting {
namespace {

// The record as it stands in JSON; the bundle is built from it once read.
struct ScriptModulesForm {
    std::optional<std::string> main{};
    std::map<std::string, std::string, std::less<>> sources{};
    static const RecordSpec<ScriptModulesForm>& spec();
};

const RecordSpec<ScriptModulesForm>& ScriptModulesForm::spec() {
    using F = ScriptModulesForm;
    // Both fields are omitted when they hold nothing and defaulted when read, so a bundle without
    // main and sources is written as {} and can be read back.
    static const auto spec = declare_record<F>(
        {.name = "ScriptModules",
         .identity = "kelvanor_application::scripting::ScriptModules",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&F::main, kinds::Optional<kinds::Text>>(
             "main", {.defaulted = true,
                      .omit = Omit::when_none,
                      .description = "the main module, as the script module resolver takes it"}),
         application::field<&F::sources, kinds::Map<kinds::Text>>(
             "sources", {.defaulted = true,
                         .omit = Omit::when_empty,
                         .description = "module source text by module name"})});
    return spec;
}

}  // namespace

ReadResult ScriptModules::read(Json& value, Value& out, const ReadContext& context) {
    ScriptModulesForm form;
    // Returns before out is touched, so a failed read leaves the caller's value as it was.
    if (auto read = Record<ScriptModulesForm>::read(value, form, context); !read) {
        return read;
    }
    ::kelvanor::script_modules::ModuleSources sources;
    for (auto& [path, source] : form.sources) {
        // The text is moved out of the form, which is not used for it again; the path is a map key
        // and therefore const, so it is copied.
        sources.emplace(path, std::make_shared<const std::string>(std::move(source)));
    }
    out = Value(std::move(form.main), std::move(sources));
    return {};
}

Json ScriptModules::write(const Value& value) {
    ScriptModulesForm form;
    if (value.main() != nullptr) {
        form.main = *value.main();
    }
    for (const auto& [path, source] : value.sources()) {
        // A null source is written as empty text, so it comes back from read as a pointer to an
        // empty string and no longer as null.
        form.sources.emplace(path, source != nullptr ? *source : std::string());
    }
    return Record<ScriptModulesForm>::write(form);
}

// The schema is that of the form, the same record read and write go through, so the three stay in
// step.
SchemaType ScriptModules::schema_type() {
    return Record<ScriptModulesForm>::schema_type();
}

}  // namespace kelvanor::application::records::scripting
