/*
 * Builds the record of one scripted aggregation and derives changed copies, hashes and a label
 * from it. A record starts from a declaration, or from an older record whose choices are carried
 * over to a new declaration, and the with_ methods return a copy with one part replaced. Text,
 * maps and settings sit behind shared pointers, so a copy shares them and a change puts in a new
 * object. Fingerprint and source revision are computed on first use in cells that copies may
 * share, so a changed copy needs a fresh fingerprint cell.
 */
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kelvanor-script-modules/sip_hash.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using script_modules::SipHasher13;

// Falls back to Value twice: for a script that is not an aggregation, and for a unit text that
// does not parse.
AggregationResultUnit unit_of(const ScriptMeta& declaration) {
    if (declaration.kind != ScriptKind::Aggregation)
        return AggregationResultUnit::Value;
    return parse_aggregation_result_unit(declaration.unit).value_or(AggregationResultUnit::Value);
}

std::shared_ptr<const std::string> shared_text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The number inputs' settings found among those in force.
std::shared_ptr<const ScriptSettings> select_settings(const ScriptMeta& declaration,
                                                      const ScriptSettings& in_force) {
    ScriptSettings selected;
    for (const ScriptInputDecl& input : declaration.inputs) {
        const NumberInputDecl* number = input.number();
        if (!number || !number->setting)
            continue;
        // A setting that is declared but not in force is left out of the selection, not filled
        // with a default.
        if (auto found = in_force.find(*number->setting); found != in_force.end())
            selected.insert(*found);
    }
    return std::make_shared<const ScriptSettings>(std::move(selected));
}

// The leading 1 or 0 keeps an absent text and an empty one from feeding the hasher the same input.
void write_optional_text(SipHasher13& hasher,
                         const std::optional<std::shared_ptr<const std::string>>& text) {
    hasher.write_u64_le(text ? 1 : 0);
    if (text)
        hasher.write_text(**text);
}

// Hashes the bit pattern, not the numeric value, so 0.0 and -0.0 count as different although they
// compare equal.
void write_number(SipHasher13& hasher, double value) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    hasher.write_u64_le(bits);
}

}  // namespace

// Fills only what the declaration and the source give. Arguments, channels, modules and settings
// keep the record's defaults until a caller sets them.
ScriptedAggregation ScriptedAggregation::from_declaration(const ScriptMeta& declaration,
                                                          std::string source,
                                                          std::optional<std::string> file_name) {
    ScriptedAggregation record;
    record.name = shared_text(declaration.name);
    record.description = shared_text(declaration.description);
    record.unit = unit_of(declaration);
    record.source = shared_text(std::move(source));
    if (file_name)
        record.file_name = shared_text(std::move(*file_name));
    return record;
}

// Keeps the old arguments whose input name is still declared with the same kind. With old numbers
// window=5 and gain=2 and a declaration that has only window, the result holds window=5. An input
// that turned from number to channel loses its number, because the lookup then goes to the channel
// map.
ScriptedAggregation ScriptedAggregation::rebind(const ScriptedAggregation& old,
                                                const ScriptMeta& declaration, std::string source,
                                                std::optional<std::string> file_name,
                                                script_modules::ScriptModules modules) {
    ScriptedAggregation record =
        from_declaration(declaration, std::move(source), std::move(file_name));
    record.modules = std::move(modules);
    // Selects from the old record's settings, so a setting that the new declaration names for the
    // first time stays absent here.
    record = record.with_settings(declaration, *old.settings);
    AggregationNumberArgs numbers;
    AggregationChannelArgs channels;
    for (const ScriptInputDecl& input : declaration.inputs) {
        if (input.is_channel()) {
            if (auto found = old.channels->find(input.name); found != old.channels->end())
                channels.insert(*found);
        } else if (auto found = old.args->find(input.name); found != old.args->end()) {
            numbers.insert(*found);
        }
    }
    // The maps can be assigned directly because this record's fingerprint has not been asked for
    // yet. After the first fingerprint() call such a change would not show in the cached result.
    record.args = std::make_shared<const AggregationNumberArgs>(std::move(numbers));
    record.channels = std::make_shared<const AggregationChannelArgs>(std::move(channels));
    return record;
}

// Starting point of the with_ methods. Without a new slot and cell, the changed record would share
// what was prepared for the old one and could return its fingerprint. The revision cell stays
// shared, which holds as long as callers leave the source alone: a method that replaces the source
// must replace that cell too.
ScriptedAggregation ScriptedAggregation::changed_copy() const {
    ScriptedAggregation copy = *this;
    copy.prepared = std::make_shared<PreparedSlot>();
    copy.fingerprint_cell_ = std::make_shared<Derived>();
    return copy;
}

// An empty channel removes the input's entry. The map is copied before the edit, since other
// records may point to the same one; removing an entry that is not there skips that copy.
ScriptedAggregation ScriptedAggregation::with_channel(const std::string& input,
                                                      std::optional<Channel> channel) const {
    ScriptedAggregation copy = changed_copy();
    bool present = channels->find(input) != channels->end();
    if (!channel && !present)
        return copy;
    auto map = std::make_shared<AggregationChannelArgs>(*channels);
    if (channel)
        map->insert_or_assign(input, std::move(*channel));
    else
        map->erase(input);
    copy.channels = std::move(map);
    return copy;
}

ScriptedAggregation ScriptedAggregation::with_number(const std::string& input,
                                                     double number) const {
    return with_arg(input, number);
}

// Without a number the input's entry is erased, and erasing a missing one changes nothing.
ScriptedAggregation ScriptedAggregation::with_arg(const std::string& input,
                                                  std::optional<double> number) const {
    ScriptedAggregation copy = changed_copy();
    auto map = std::make_shared<AggregationNumberArgs>(*args);
    if (number)
        map->insert_or_assign(input, *number);
    else
        map->erase(input);
    copy.args = std::move(map);
    return copy;
}

ScriptedAggregation ScriptedAggregation::with_display_name(std::string display_name) const {
    ScriptedAggregation copy = changed_copy();
    copy.name = shared_text(std::move(display_name));
    return copy;
}

ScriptedAggregation ScriptedAggregation::with_modules(
    script_modules::ScriptModules new_modules) const {
    ScriptedAggregation copy = changed_copy();
    copy.modules = std::move(new_modules);
    return copy;
}

// Takes the snapshot without a declaration to select by, unlike with_settings, which keeps just
// the settings that number inputs name.
ScriptedAggregation ScriptedAggregation::with_settings_snapshot(
    const ScriptSettings& snapshot) const {
    ScriptedAggregation copy = changed_copy();
    copy.settings = settings_snapshot(snapshot);
    return copy;
}

ScriptedAggregation ScriptedAggregation::with_settings(const ScriptMeta& declaration,
                                                       const ScriptSettings& in_force) const {
    ScriptedAggregation copy = changed_copy();
    copy.settings = select_settings(declaration, in_force);
    return copy;
}

std::optional<double> ScriptedAggregation::number_argument(std::string_view input) const {
    if (auto found = args->find(input); found != args->end())
        return found->second;
    return std::nullopt;
}

std::optional<Channel> ScriptedAggregation::channel_argument(std::string_view input) const {
    if (auto found = channels->find(input); found != channels->end())
        return found->second;
    return std::nullopt;
}

// Depends on the source and the modules alone, so records that differ in arguments, name or
// settings get the same key.
std::uint64_t ScriptedAggregation::source_hash() const {
    return modules.cache_key(*source);
}

// Three answers: nothing when no declaration can be had for the source, otherwise whether at least
// one declared input is a channel. A caller must not read the empty result as false.
std::optional<bool> ScriptedAggregation::requires_channels() const {
    const SharedScriptMeta declaration = cached_script_meta(*source, modules);
    if (!declaration)
        return std::nullopt;
    return std::ranges::any_of(declaration->inputs,
                               [](const ScriptInputDecl& input) { return input.is_channel(); });
}

// Hex digest of the source text without its modules. call_once makes concurrent first callers wait
// for one computation, and copies that share the cell reuse it.
const std::string& ScriptedAggregation::source_revision() const {
    std::call_once(revision_cell_->once,
                   [this] { revision_cell_->text = to_hex(sha256(*source)); });
    return revision_cell_->text;
}

// Hashes the fields in a fixed order, so moving or adding a write changes the fingerprint of
// existing records. Each map is preceded by its size, which marks where its entries end: an entry
// moved from one map to the next cannot produce the same input.
std::uint64_t ScriptedAggregation::fingerprint() const {
    std::call_once(fingerprint_cell_->fingerprint_once, [this] {
        SipHasher13 hasher;
        hasher.write_text(*name);
        hasher.write_text(*description);
        hasher.write_u64_le(static_cast<std::uint64_t>(unit));
        hasher.write_text(*source);
        write_optional_text(hasher, file_name);
        hasher.write_u64_le(args->size());
        for (const auto& [input, value] : *args) {
            hasher.write_text(input);
            write_number(hasher, value);
        }
        hasher.write_u64_le(channels->size());
        for (const auto& [input, channel] : *channels) {
            hasher.write_text(input);
            hasher.write_u64_le(channel_hash(channel));
        }
        modules.write_hash_form(hasher);
        hasher.write_u64_le(settings->size());
        for (const auto& [setting, value] : *settings) {
            hasher.write_text(setting);
            write_number(hasher, value.value);
            hasher.write_u64_le(value.unit ? 1 : 0);
            if (value.unit)
                hasher.write_text(*value.unit);
        }
        fingerprint_cell_->fingerprint = hasher.finish();
    });
    return fingerprint_cell_->fingerprint;
}

// Gives the bare name without arguments, otherwise the name with numbers first and channels after
// them, as in "Peak (window=2.5, limit=3)".
std::string ScriptedAggregation::label() const {
    if (args->empty() && channels->empty())
        return *name;
    std::string items;
    auto add = [&items](const std::string& key, const std::string& text) {
        if (!items.empty())
            items += ", ";
        items += key + "=" + text;
    };
    for (const auto& [input, value] : *args)
        add(input, format_number_argument(value));
    for (const auto& [input, channel] : *channels)
        add(input, channel.label());
    return *name + " (" + items + ")";
}

std::string format_number_argument(double number) {
    // The longest finite double needs 309 digits before the point, so with sign, point, four
    // decimals and terminator it fits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.4f", number);
    std::string text = buffer;
    // Trims only when there is a point, so the zeros of a whole number survive: 100 is printed as
    // "100.0000", cut to "100." and then to "100", while 2.5 ends as "2.5". Infinity and NaN have
    // no point and pass unchanged.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A negative value that rounds to zero keeps its sign ("-0").
    if (text.empty() || text == "-")
        return "0";
    return text;
}

}  // namespace kelvanor::telemetry::scripting
