/*
 * Treats a script together with its arguments and settings as a value: changes are made on a copy,
 * and the original stays as it was. Texts and maps sit behind shared pointers to constant data, so
 * copies share them until one gets a new map. Rebuilding from the declaration keeps the same
 * source, file name and modules. Whether a reference lap is involved is answered from the bound
 * inputs, from defaults left unbound, and from scans of the script text whose results are kept.
 * Code that gives a channel other source or modules must also give it a new scan.
 */
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"
#include "telemetry-lib/scripting/channels/script_support_values.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// Relative tolerance under which an old-form number argument equals its default.
constexpr double kDefaultTolerance = 1e-12;

// True only for a predefined default that itself needs a reference; a recorded default gives
// false.
bool default_needs_reference(const ChannelInputDecl& decl) {
    if (!decl.default_channel)
        return false;
    const auto* predefined = std::get_if<ChannelDefault::Predefined>(&decl.default_channel->value);
    if (!predefined)
        return false;
    // Only "distance" depends on the outing's names, and it never needs a reference.
    auto channel = Channel::from_predefined_name(predefined->name,
                                                 MandatoryChannelNames::for_system("placeholder"));
    return channel && channel->requires_reference();
}

// The rule is passed as a member pointer so that one walk serves several questions, and a nested
// script channel is asked the same question as the outer one. Smoothing is removed first, so a
// smoothed reference channel still counts.
bool binds_reference_channel(const Channel& bound, bool (ScriptedMathChannel::*rule)() const) {
    const Channel& inner = bound.unsmoothed();
    if (const auto* c = inner.computed())
        return needs_reference_lap(*c);
    if (const auto* m = inner.math())
        return (m->scripted_channel()->*rule)();
    return false;
}

// Whether an input reads the reference lap: one bound to a channel measured against it (a script
// channel by `rule`), or one whose default is such a channel left without a channel binding.
bool inputs_read_reference(const ScriptedMathChannel& channel,
                           bool (ScriptedMathChannel::*rule)() const) {
    for (const auto& [input, binding] : *channel.args) {
        const Channel* bound = binding.channel();
        if (bound && binds_reference_channel(*bound, rule))
            return true;
    }
    for (const auto& [input, context] : *channel.input_context) {
        if (!context.default_needs_reference)
            continue;
        // A bound channel replaces the default and was judged in the loop above. A number bound to
        // the input does not replace it, so the default still counts.
        auto bound = channel.args->find(input);
        if (bound == channel.args->end() || !bound->second.channel())
            return true;
    }
    return false;
}

std::shared_ptr<const std::string> held_text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

// Keeps the answers of two independent text scans, each with its own flag because either may be
// asked for first. It is held by shared pointer since a once_flag cannot be copied, which also
// lets copies with the same text share the answers.
struct ScriptedMathChannel::PredefinedScan {
    std::once_flag once;
    bool names = false;
    std::once_flag reference_once;
    bool mentions_reference = false;
};

std::shared_ptr<ScriptedMathChannel::PredefinedScan> ScriptedMathChannel::new_scan() {
    return std::make_shared<PredefinedScan>();
}

SettingValue SettingValue::make(double value, std::optional<std::string> unit) {
    // Blank by any of Unicode's white space (a no-break space typed with the unit, say); a unit
    // with text keeps its spaces around it.
    if (unit && utf8::is_blank(*unit))
        unit.reset();
    return {value, std::move(unit)};
}

// The first dereference opens the optional and the second the shared text. The view is valid only
// while that text is held.
std::optional<std::string_view> ScriptedMathChannel::file_name_text() const {
    if (!file_name)
        return std::nullopt;
    return **file_name;
}

// Builds a channel without arguments from parsed metadata. Callers that already hold the source as
// shared text set it afterwards, which avoids a second copy of it.
ScriptedMathChannel ScriptedMathChannel::from_declaration(const ScriptMeta& declaration,
                                                          std::string source,
                                                          std::optional<std::string> file_name) {
    ScriptedMathChannel channel;
    channel.name = held_text(declaration.name);
    channel.description = held_text(declaration.description);
    channel.unit_label = held_text(declaration.unit);
    // A script without a unit declares plain numbers: kind None, not "no unit".
    channel.unit = declaration.canonical_unit;
    channel.source = held_text(std::move(source));
    if (file_name)
        channel.file_name = held_text(std::move(*file_name));
    InputContexts contexts;
    for (const auto& input : declaration.inputs) {
        // Records what the reference questions need later, when the declaration is no longer at
        // hand. Number inputs get no entry.
        if (const auto* decl = input.channel())
            contexts[input.name] = {decl->optional, default_needs_reference(*decl)};
    }
    channel.input_context = std::make_shared<const InputContexts>(std::move(contexts));
    return channel;
}

ScriptedMathChannel ScriptedMathChannel::with_modules(script_modules::ScriptModules modules) const {
    ScriptedMathChannel copy = *this;
    copy.modules = std::move(modules);
    // The scans also read the module texts, so the old answers may not hold for the new modules. A
    // new scan object leaves the answers of the original channel untouched.
    copy.scan_ = new_scan();
    return copy;
}

std::optional<ScriptArgBinding> ScriptedMathChannel::argument(std::string_view input) const {
    auto it = args->find(input);
    if (it == args->end())
        return std::nullopt;
    return it->second;
}

// An empty binding removes the argument. The map is copied before the change because other copies
// of the channel may share it.
ScriptedMathChannel ScriptedMathChannel::with_argument(
    const std::string& input, std::optional<ScriptArgBinding> binding) const {
    ScriptedMathChannel copy = *this;
    ScriptArgs changed = *args;
    if (binding)
        changed.insert_or_assign(input, std::move(*binding));
    else
        changed.erase(input);
    copy.args = std::make_shared<const ScriptArgs>(std::move(changed));
    return copy;
}

// Clears the arguments and, when the declaration is available, also rebuilds what derives from it,
// so settings and explicit_numbers return to those of a new channel. Without a declaration only
// the arguments are cleared and the rest is kept.
ScriptedMathChannel ScriptedMathChannel::reset_arguments() const {
    const SharedScriptMeta declaration = cached_script_meta(*source, modules);
    if (!declaration) {
        ScriptedMathChannel copy = *this;
        copy.args = std::make_shared<const ScriptArgs>();
        return copy;
    }
    ScriptedMathChannel fresh = from_declaration(*declaration, std::string(), std::nullopt);
    // The same source, file name and modules: their text and what was learnt scanning them are
    // shared.
    fresh.source = source;
    fresh.file_name = file_name;
    fresh.modules = modules;
    fresh.scan_ = scan_;
    return fresh;
}

// Keeps the arguments that still suit the given inputs. Channel bindings are gathered first and
// judged together, while the others are checked one by one.
ScriptArgs arguments_fitting(const ScriptArgs& args, const std::vector<ScriptInputDecl>& inputs) {
    ChannelBindings channels;
    ScriptArgs kept;
    for (const auto& [name, binding] : args) {
        if (const Channel* channel = binding.channel()) {
            channels.emplace(name, *channel);
            continue;
        }
        const auto input = std::ranges::find(inputs, name, &ScriptInputDecl::name);
        // A number bound to an input that is gone, or that is now a channel, is dropped.
        if (input != inputs.end() && !input->is_channel())
            kept.emplace(name, binding);
    }
    for (auto& [name, channel] : retain_declared_channel_bindings(channels, inputs))
        kept.emplace(name, ScriptArgBinding{std::move(channel)});
    return kept;
}

// Reads the declaration again and, unlike reset_arguments, carries over the arguments that still
// fit, the settings and explicit_numbers. A source that does not parse gives back an unchanged
// copy, so the arguments are not lost.
ScriptedMathChannel ScriptedMathChannel::refresh_declaration() const {
    auto declaration = parse_script_meta_cached(*source, modules);
    if (!declaration)
        return *this;
    ScriptedMathChannel fresh = from_declaration(**declaration, std::string(), std::nullopt);
    fresh.source = source;
    fresh.file_name = file_name;
    fresh.modules = modules;
    fresh.args =
        std::make_shared<const ScriptArgs>(arguments_fitting(*args, (*declaration)->inputs));
    fresh.explicit_numbers = explicit_numbers;
    fresh.settings = settings;
    fresh.scan_ = scan_;
    return fresh;
}

// Moves a channel from the old form, where a number equal to the default could be stored, to the
// form where a stored number is an explicit choice. A channel already marked keeps its numbers,
// even those equal to the default, so a second call changes nothing.
ScriptedMathChannel ScriptedMathChannel::with_explicit_numbers(
    const ScriptMeta& declaration) const {
    ScriptedMathChannel copy = *this;
    copy.explicit_numbers = true;
    if (explicit_numbers)
        return copy;
    ScriptArgs kept;
    for (const auto& [input, binding] : *args) {
        const double* number = binding.number();
        // Stays null when the input is not declared or is not a number, and such a binding is kept
        // below.
        const NumberInputDecl* decl = nullptr;
        for (const auto& declared : declaration.inputs) {
            if (declared.name == input)
                decl = declared.number();
        }
        if (number && decl) {
            double d = decl->default_value;
            // The tolerance grows with the default but uses a scale of at least 1: a default of
            // 200 allows 2e-10, and a default of 0.5 allows 1e-12. Without that floor a default of
            // zero would match only an exact zero.
            if (std::fabs(*number - d) <= std::max(std::fabs(d), 1.0) * kDefaultTolerance)
                continue;
        }
        kept.emplace(input, binding);
    }
    copy.args = std::make_shared<const ScriptArgs>(std::move(kept));
    return copy;
}

// Keeps only the settings that a number input names, so an unrelated setting does not make two
// channels compare unequal. The result replaces the earlier settings as a whole, and a named
// setting that was not given is simply absent.
ScriptedMathChannel ScriptedMathChannel::with_settings(const ScriptMeta& declaration,
                                                       const ScriptSettings& given) const {
    ScriptSettings chosen;
    for (const auto& input : declaration.inputs) {
        const NumberInputDecl* decl = input.number();
        if (!decl || !decl->setting)
            continue;
        auto it = given.find(*decl->setting);
        if (it != given.end())
            chosen.insert_or_assign(it->first, it->second);
    }
    ScriptedMathChannel copy = *this;
    copy.settings = std::make_shared<const ScriptSettings>(std::move(chosen));
    return copy;
}

// No result means the declaration is not available, which differs from an empty list, where
// nothing is left to bind. An input that is optional or has a default is not reported.
std::optional<std::vector<std::string>> ScriptedMathChannel::unbound_required_inputs() const {
    auto declaration = cached_script_meta(*source, modules);
    if (!declaration)
        return std::nullopt;
    std::vector<std::string> unbound;
    for (const auto& input : declaration->inputs) {
        const ChannelInputDecl* decl = input.channel();
        if (!decl || decl->optional || decl->default_channel)
            continue;
        auto bound = args->find(input.name);
        // A number does not satisfy a channel input, so such an input is still reported as
        // unbound.
        if (bound == args->end() || !bound->second.channel())
            unbound.push_back(input.name);
    }
    return unbound;
}

// The key is formed by the modules from the source, so a hash of the source text alone cannot
// replace it.
std::uint64_t ScriptedMathChannel::source_hash() const {
    return modules.cache_key(*source);
}

// Asks whether a required input needs the reference. Optional inputs are passed over, whereas
// uses_reference counts them, and the script text plays no part in the answer.
bool ScriptedMathChannel::requires_reference() const {
    for (const auto& [input, binding] : *args) {
        auto context = input_context->find(input);
        // A binding whose input has no recorded context is treated as required.
        if (context != input_context->end() && context->second.optional)
            continue;
        const Channel* bound = binding.channel();
        if (bound && binds_reference_channel(*bound, &ScriptedMathChannel::requires_reference))
            return true;
    }
    for (const auto& [input, context] : *input_context) {
        if (context.optional || !context.default_needs_reference)
            continue;
        auto bound = args->find(input);
        // Without an argument, or with only a number, the default is still in force and its need
        // for a reference counts.
        if (bound == args->end() || bound->second.number())
            return true;
    }
    return false;
}

bool ScriptedMathChannel::uses_reference() const {
    // The text is scanned only when the inputs have not already settled the answer.
    return inputs_read_reference(*this, &ScriptedMathChannel::uses_reference) || names_predefined();
}

// Also counts a script whose text, or that of its modules, mentions a channel measured against the
// reference lap, even when no input is bound to one.
bool ScriptedMathChannel::requires_reference_lap() const {
    return inputs_read_reference(*this, &ScriptedMathChannel::requires_reference_lap) ||
           source_mentions_reference_lap();
}

bool ScriptedMathChannel::names_predefined() const {
    // Runs once for the channels that share this scan, and later calls read the stored answer. The
    // modules are searched only until the first hit.
    std::call_once(scan_->once, [this] {
        scan_->names = names_predefined_channel(*source);
        for (const auto& [path, text] : modules.sources()) {
            if (scan_->names)
                break;
            scan_->names = names_predefined_channel(*text);
        }
    });
    return scan_->names;
}

bool ScriptedMathChannel::source_mentions_reference_lap() const {
    // Has a flag of its own, so this scan and the one for predefined names can run in either order
    // without blocking each other's result.
    std::call_once(scan_->reference_once, [this] {
        scan_->mentions_reference = mentions_reference_lap_channel(*source);
        for (const auto& [path, text] : modules.sources()) {
            if (scan_->mentions_reference)
                break;
            scan_->mentions_reference = text && mentions_reference_lap_channel(*text);
        }
    });
    return scan_->mentions_reference;
}

// Compares contents, not pointers, so channels built separately from the same data are equal. The
// scan is left out because its answers follow from the source and the modules, and whether it has
// run yet must not matter.
bool operator==(const ScriptedMathChannel& a, const ScriptedMathChannel& b) {
    return *a.name == *b.name && *a.description == *b.description && a.unit == b.unit &&
           *a.unit_label == *b.unit_label && *a.source == *b.source &&
           a.file_name_text() == b.file_name_text() && *a.args == *b.args &&
           *a.input_context == *b.input_context &&
           a.modules.cache_key({}) == b.modules.cache_key({}) &&
           a.explicit_numbers == b.explicit_numbers && *a.settings == *b.settings;
}

// Takes a copy, so later changes to the caller's map do not reach the holders of the snapshot.
std::shared_ptr<const ScriptSettings> settings_snapshot(const ScriptSettings& settings) {
    return std::make_shared<const ScriptSettings>(settings);
}

}  // namespace kelvanor::telemetry::scripting
