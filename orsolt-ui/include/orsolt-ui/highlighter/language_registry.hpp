#pragma once
// The languages the code editor can highlight: three built in ("json", "text", "lua"), held by
// one process-wide registry that is created on first use and never changes afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSLanguage;

namespace orsolt::ui {

struct LanguageConfig {
    std::string name;
    const TSLanguage* language = nullptr;
    std::string highlights;
    std::string injections;
    std::string locals;
    // Languages whose highlight queries are compiled for injected regions.
    std::vector<std::string> injection_languages;
};

enum class BuiltinLanguage { json, text, lua };

// ASCII case-insensitive: "Lua", "JSONC" and "PlainText" resolve; "luau" does not.
std::optional<BuiltinLanguage> builtin_language_from_name(std::string_view name);
std::string_view canonical_name(BuiltinLanguage language);
LanguageConfig builtin_language_config(BuiltinLanguage language);

class LanguageRegistry {
  public:
    // The entry whose key equals the name byte for byte, else the built-in language the name
    // stands for, else none.
    static std::optional<LanguageConfig> language(std::string_view name);
};

}  // namespace orsolt::ui
