// A path of the script library that names a module is found, and refused as a script of another
// kind (or, without a declaration, as one without metadata), never as a script the library lacks.

#include "kelvanor-desk/page/structural/library_script_binding.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvanor::desk::structural {
namespace {

using application::ErrorCode;

// Makes a library entry with the given path. Without a declaration `meta` stays unset and `kind`
// keeps its default; the source is present either way. A declared entry is an aggregation whether
// or not it is a module, so its kind alone cannot explain a refusal as an aggregation.
std::shared_ptr<const LibraryScript> entry(std::string path, bool module, bool declared) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = std::move(path);
    script->source = std::make_shared<const std::string>("return {}");
    script->module = module;
    if (declared) {
        auto meta = std::make_shared<ts::ScriptMeta>();
        meta->kind = ts::ScriptKind::Aggregation;
        meta->name = "Helpers";
        script->meta = meta;
        script->kind = ts::ScriptKind::Aggregation;
    }
    return script;
}

TEST(LibraryScriptBinding, AModulePathIsRefusedAsAnotherKindOfScript) {
    // An ordinary aggregation, a module with metadata and a module without it: the three states
    // that a path can be found in here.
    const LibraryScripts library =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            std::vector<std::shared_ptr<const LibraryScript>>{
                entry("aggregations/peak.luau", false, true), entry("lib/helpers.luau", true, true),
                entry("lib/plain.luau", true, false)});
    const std::string aggregation_kind =
        "The script kind does not match: aggregations use kind = \"aggregation\" scripts.";
    struct Case {
        const char* path;
        ts::ScriptKind kind;
        ErrorCode code;
        std::string message;
    };
    // The first case asks for the very kind that the module declares, so it is the module flag
    // that refuses it. The second shows that the wording follows the requested kind. The third has
    // no metadata, and that is reported in place of a kind mismatch. The last path has no entry
    // and is the one case with not_found.
    const std::vector<Case> cases = {
        {"lib/helpers.luau", ts::ScriptKind::Aggregation, ErrorCode::invalid_arguments,
         aggregation_kind},
        {"lib/helpers.luau", ts::ScriptKind::Events, ErrorCode::invalid_arguments,
         "The script kind does not match this channel or detector."},
        {"lib/plain.luau", ts::ScriptKind::Aggregation, ErrorCode::invalid_arguments,
         "This script has no validated metadata."},
        {"lib/gone.luau", ts::ScriptKind::Aggregation, ErrorCode::not_found,
         "Script 'lib/gone.luau' is not in the library."},
    };
    for (const Case& c : cases) {
        const auto bound = bind_library_script(c.path, std::nullopt, {}, c.kind, library);
        ASSERT_FALSE(bound) << c.path;
        EXPECT_EQ(bound.error().code, c.code) << c.path;
        EXPECT_EQ(bound.error().message, c.message) << c.path;
    }
    // The same call with the same library binds an entry that is no module, so the refusals above
    // are not owed to the other arguments.
    EXPECT_TRUE(bind_library_script("aggregations/peak.luau", std::nullopt, {},
                                    ts::ScriptKind::Aggregation, library));
}

}  // namespace
}  // namespace kelvanor::desk::structural
