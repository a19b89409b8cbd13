#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

// A script setting as the user typed it. An empty unit, or one of white space alone (any of
// Unicode's), is no unit.
struct SettingValue {
    double value = 0.0;
    std::optional<std::string> unit;

    static SettingValue make(double value, std::optional<std::string> unit);
    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};
using ScriptSettings = std::map<std::string, SettingValue, std::less<>>;

// A user's explicit argument for an input: a channel, or a number in the
// input's canonical unit.
struct ScriptArgBinding {
    std::variant<Channel, double> value;

    const Channel* channel() const { return std::get_if<Channel>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
    friend bool operator==(const ScriptArgBinding&, const ScriptArgBinding&) = default;
};
using ScriptArgs = std::map<std::string, ScriptArgBinding, std::less<>>;

struct InputContext {
    bool optional = false;
    bool default_needs_reference = false;
    friend bool operator==(const InputContext&, const InputContext&) = default;
};
using InputContexts = std::map<std::string, InputContext, std::less<>>;

// A script-defined math channel as an immutable value: every change makes a
// new definition, and definitions compare by value. Copies share their texts
// and maps; a text is compared, ordered and shown by what it says, never by
// its handle.
class ScriptedMathChannel {
  public:
    std::shared_ptr<const std::string> name = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> description = std::make_shared<const std::string>();
    std::optional<CanonicalUnit> unit;
    std::shared_ptr<const std::string> unit_label = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> source = std::make_shared<const std::string>();
    std::optional<std::shared_ptr<const std::string>> file_name;
    std::shared_ptr<const ScriptArgs> args = std::make_shared<const ScriptArgs>();
    std::shared_ptr<const InputContexts> input_context = std::make_shared<const InputContexts>();
    script_modules::ScriptModules modules;
    bool explicit_numbers = true;
    std::shared_ptr<const ScriptSettings> settings = std::make_shared<const ScriptSettings>();

    // The file name's text, or nothing for a script outside the library.
    std::optional<std::string_view> file_name_text() const;

    static ScriptedMathChannel from_declaration(const ScriptMeta& declaration, std::string source,
                                                std::optional<std::string> file_name);
    ScriptedMathChannel with_modules(script_modules::ScriptModules modules) const;
    std::optional<ScriptArgBinding> argument(std::string_view input) const;
    ScriptedMathChannel with_argument(const std::string& input,
                                      std::optional<ScriptArgBinding> binding) const;
    // The script as its declaration sets it up, with none of the user's arguments: made again
    // from the cached declaration of its source and modules (so settings and the older number
    // form go too), keeping source, file name and modules. A source whose declaration was never
    // read keeps everything but its arguments.
    ScriptedMathChannel reset_arguments() const;
    // The same script with its declaration (name, description, unit, inputs)
    // read again from its source and modules; its settings and file name stay,
    // and so do the arguments of inputs it still declares with the same kind.
    // A source whose declaration cannot be read keeps what it held.
    ScriptedMathChannel refresh_declaration() const;
    ScriptedMathChannel with_explicit_numbers(const ScriptMeta& declaration) const;
    ScriptedMathChannel with_settings(const ScriptMeta& declaration,
                                      const ScriptSettings& settings) const;
    // Nothing when the declaration was never parsed; else the required channel
    // inputs with neither a default nor a channel argument, in declaration order.
    std::optional<std::vector<std::string>> unbound_required_inputs() const;

    // The declaration cache key of the source with its modules.
    std::uint64_t source_hash() const;
    bool requires_reference() const;
    bool uses_reference() const;
    // Whether the script needs a reference lap: an input, optional or not, bound to a channel
    // that needs one, an input whose default is such a channel left without a channel binding,
    // or a source that names such a channel.
    bool requires_reference_lap() const;
    // Whether the source or, in module-path order, a module names a channel
    // measured against the reference lap as a whole word; computed once and
    // shared by the copies that keep the source and modules.
    bool source_mentions_reference_lap() const;

    friend bool operator==(const ScriptedMathChannel& a, const ScriptedMathChannel& b);

  private:
    // Whether the source or a module names a predefined channel; computed once
    // per source and modules, shared by the copies that keep both.
    struct PredefinedScan;
    std::shared_ptr<PredefinedScan> scan_ = new_scan();
    static std::shared_ptr<PredefinedScan> new_scan();
    bool names_predefined() const;
};

std::shared_ptr<const ScriptSettings> settings_snapshot(const ScriptSettings& settings);

// The arguments that still fit the inputs a script declares: a number for an input whose first
// declaration is a number, a channel for one whose first declaration is a channel. The others
// belong to inputs the script dropped or changed.
ScriptArgs arguments_fitting(const ScriptArgs& args, const std::vector<ScriptInputDecl>& inputs);

}  // namespace kelvanor::telemetry::scripting
