#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/script_engine.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry::scripting {

// What a script does with the samples it is fed.
enum class ScriptKind : std::uint8_t { Math, Events, Aggregation };

// "math", "events" or "aggregation".
std::string_view script_kind_name(ScriptKind kind);

// A channel input's declared default: one of the predefined names, or a
// recorded channel by exact name with an optional system.
struct ChannelDefault {
    struct Predefined {
        std::string name;
        friend bool operator==(const Predefined&, const Predefined&) = default;
    };
    struct Recorded {
        std::string channel;
        std::optional<std::string> system;
        friend bool operator==(const Recorded&, const Recorded&) = default;
    };
    std::variant<Predefined, Recorded> value;
    friend bool operator==(const ChannelDefault&, const ChannelDefault&) = default;
};

struct ChannelInputDecl {
    std::optional<ChannelDefault> default_channel;
    bool optional = false;
    std::optional<std::string> unit;              // as declared
    std::optional<CanonicalUnit> canonical_unit;  // kind of the declared unit
    friend bool operator==(const ChannelInputDecl&, const ChannelInputDecl&) = default;
};

// Defaults and bounds are in canonical units (converted from the declared unit).
struct NumberInputDecl {
    double default_value = 0.0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<std::string> setting;
    bool required = false;                      // names a setting and declares no default
    std::optional<std::string> unit;            // as declared; "channel" in aggregations
    std::optional<ConcreteUnit> concrete_unit;  // absent for no unit and for "channel"
    friend bool operator==(const NumberInputDecl&, const NumberInputDecl&) = default;
};

struct ScriptInputDecl {
    std::string name;
    std::optional<std::string> description;
    std::variant<ChannelInputDecl, NumberInputDecl> kind;

    bool is_channel() const { return std::holds_alternative<ChannelInputDecl>(kind); }
    const ChannelInputDecl* channel() const { return std::get_if<ChannelInputDecl>(&kind); }
    const NumberInputDecl* number() const { return std::get_if<NumberInputDecl>(&kind); }
    friend bool operator==(const ScriptInputDecl&, const ScriptInputDecl&) = default;
};

// A script's parsed declaration. Immutable once read; shared by handle.
struct ScriptMeta {
    ScriptKind kind = ScriptKind::Math;
    std::string name;
    std::string description;
    // As declared; for aggregation scripts the normalised result unit.
    std::string unit;
    CanonicalUnit canonical_unit = CanonicalUnit::None;
    std::vector<ScriptInputDecl> inputs;

    // Reads the declaration table at `index` of the engine's stack. The first
    // fault found is the one reported, as an InvalidScript error.
    static std::expected<ScriptMeta, ScriptError> from_table(ScriptEngine& engine, int index);

    // The first input of exactly this name.
    const ScriptInputDecl* input(std::string_view input_name) const;

    friend bool operator==(const ScriptMeta&, const ScriptMeta&) = default;
};
using SharedScriptMeta = std::shared_ptr<const ScriptMeta>;

// The standard declaration read limits: 64 MiB and 2 s.
inline constexpr ScriptLimits kDeclarationLimits{64ull * 1024 * 1024, std::chrono::seconds(2)};

// The declaration of a source with its modules, from the process-wide cache
// or read by running the chunk "math-channel" in a fresh engine. Failures are
// not cached. At most 64 entries; a full cache is emptied before an insertion.
std::expected<SharedScriptMeta, ScriptError> parse_script_meta_cached(
    std::string_view source, const script_modules::ScriptModules& modules,
    const ScriptLimits& limits = kDeclarationLimits);

// The cache lookup alone; nothing on a miss or while another thread holds the
// cache.
SharedScriptMeta cached_script_meta(std::string_view source,
                                    const script_modules::ScriptModules& modules);

// What a file of the script library is.
struct LibraryFileKind {
    enum class Kind : std::uint8_t {
        Script,         // a declaration, now cached
        InvalidScript,  // a declaration table that is refused
        Module,         // returns a value that is no declaration, or lives under "lib/"
        ModuleFailed,   // a module that fails, or a file that returns nothing
        Failed,         // no engine, or the chunk did not compile or raised an error
    };
    Kind kind = Kind::Failed;
    SharedScriptMeta meta;             // Script
    std::optional<ScriptError> error;  // InvalidScript, ModuleFailed, Failed
};

// Tells scripts from modules: files under "lib/" are loaded as modules;
// others run as "math-channel" and are judged by what they return.
LibraryFileKind read_declaration_or_module(std::string_view library_path, std::string_view source,
                                           const script_modules::ScriptModules& modules,
                                           const ScriptLimits& limits = kDeclarationLimits);

// Nothing when `name` may name a script setting, else the reason it may not.
std::optional<std::string> validate_setting_name(std::string_view name);

}  // namespace kelvanor::telemetry::scripting
