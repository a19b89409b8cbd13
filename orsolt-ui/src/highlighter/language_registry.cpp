/*
 * Turns language names into tree-sitter grammars and their query texts. A name is folded to lower
 * case, matched to a built-in language and led back to one canonical name, which is also the key
 * of a table filled once from the built-in configurations. Lookups hand out copies, so callers
 * cannot alter the table.
 */
#include "orsolt-ui/highlighter/language_registry.hpp"

#include <map>

#include "highlighter/highlight_queries.hpp"

extern "C" const TSLanguage* tree_sitter_lua();
extern "C" const TSLanguage* tree_sitter_json();

namespace orsolt::ui {

namespace {

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass through as
// they are.
std::string ascii_lower(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Built on the first call, which the language makes thread-safe for a local static. The
// transparent comparator lets `find` take a string_view without building a string.
const std::map<std::string, LanguageConfig, std::less<>>& registry() {
    static const auto entries = [] {
        std::map<std::string, LanguageConfig, std::less<>> map;
        for (auto language : {BuiltinLanguage::json, BuiltinLanguage::text, BuiltinLanguage::lua}) {
            auto config = builtin_language_config(language);
            // The key is copied from `config.name` before the value is moved, since a pair
            // constructs its first member first.
            map.emplace(config.name, std::move(config));
        }
        return map;
    }();
    return entries;
}

}  // namespace

std::optional<BuiltinLanguage> builtin_language_from_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    if (lower == "json" || lower == "jsonc")
        return BuiltinLanguage::json;
    if (lower == "text" || lower == "plain" || lower == "plaintext")
        return BuiltinLanguage::text;
    if (lower == "lua")
        return BuiltinLanguage::lua;
    return std::nullopt;
}

std::string_view canonical_name(BuiltinLanguage language) {
    switch (language) {
        case BuiltinLanguage::json:
            return "json";
        case BuiltinLanguage::text:
            return "text";
        case BuiltinLanguage::lua:
            return "lua";
    }
    // Reached only for a value outside the enumerators.
    return "text";
}

LanguageConfig builtin_language_config(BuiltinLanguage language) {
    LanguageConfig config;
    config.name = std::string(canonical_name(language));
    switch (language) {
        case BuiltinLanguage::json:
            config.language = tree_sitter_json();
            config.highlights = std::string(queries::json_highlights);
            break;
        case BuiltinLanguage::text:
            // Parses with the JSON grammar but never yields a capture: no colouring.
            config.language = tree_sitter_json();
            break;
        case BuiltinLanguage::lua:
            config.language = tree_sitter_lua();
            config.highlights = std::string(queries::lua_highlights);
            config.injections = std::string(queries::lua_injections);
            config.locals = std::string(queries::lua_locals);
            break;
    }
    return config;
}

// Tries the name as given, then as an alias: "JSONC" misses, resolves to the JSON language and is
// found under "json".
std::optional<LanguageConfig> LanguageRegistry::language(std::string_view name) {
    const auto& entries = registry();
    if (auto it = entries.find(name); it != entries.end())
        return it->second;
    if (auto builtin = builtin_language_from_name(name)) {
        if (auto it = entries.find(canonical_name(*builtin)); it != entries.end())
            return it->second;
    }
    return std::nullopt;
}

}  // namespace orsolt::ui
