#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

using AggregationNumberArgs = std::map<std::string, double, std::less<>>;
using AggregationChannelArgs = std::map<std::string, Channel, std::less<>>;

// One aggregation script of the library bound to the user's arguments. Never
// changed in place: every builder returns a new record that shares what it
// did not change, with a fresh prepared-runtime slot and no fingerprint.
class ScriptedAggregation {
  public:
    std::shared_ptr<const std::string> name = std::make_shared<const std::string>();
    std::shared_ptr<const std::string> description = std::make_shared<const std::string>();
    AggregationResultUnit unit = AggregationResultUnit::Value;
    std::shared_ptr<const std::string> source = std::make_shared<const std::string>();
    std::optional<std::shared_ptr<const std::string>> file_name;
    std::shared_ptr<const AggregationNumberArgs> args =
        std::make_shared<const AggregationNumberArgs>();
    std::shared_ptr<const AggregationChannelArgs> channels =
        std::make_shared<const AggregationChannelArgs>();
    script_modules::ScriptModules modules;
    std::shared_ptr<const ScriptSettings> settings = std::make_shared<const ScriptSettings>();

    // A prepared runtime kept for this exact record by whoever runs it; a
    // changed copy gets an empty slot so a runtime never outlives its values.
    struct PreparedSlot {
        std::mutex lock;
        std::shared_ptr<void> runtime;
    };
    std::shared_ptr<PreparedSlot> prepared = std::make_shared<PreparedSlot>();

    static ScriptedAggregation from_declaration(const ScriptMeta& declaration, std::string source,
                                                std::optional<std::string> file_name);
    // Another record of a changed script that keeps what still fits: the old
    // settings its number inputs name, and arguments of inputs of the same kind.
    static ScriptedAggregation rebind(const ScriptedAggregation& old, const ScriptMeta& declaration,
                                      std::string source, std::optional<std::string> file_name,
                                      script_modules::ScriptModules modules);

    ScriptedAggregation with_channel(const std::string& input,
                                     std::optional<Channel> channel) const;
    ScriptedAggregation with_number(const std::string& input, double number) const;
    // Sets or, given nothing, removes a number argument.
    ScriptedAggregation with_arg(const std::string& input, std::optional<double> number) const;
    ScriptedAggregation with_display_name(std::string display_name) const;
    ScriptedAggregation with_modules(script_modules::ScriptModules new_modules) const;
    ScriptedAggregation with_settings_snapshot(const ScriptSettings& snapshot) const;
    // The settings in force that the declaration's number inputs name.
    ScriptedAggregation with_settings(const ScriptMeta& declaration,
                                      const ScriptSettings& in_force) const;

    std::optional<double> number_argument(std::string_view input) const;
    std::optional<Channel> channel_argument(std::string_view input) const;
    std::uint64_t source_hash() const;
    // Whether the script declares a channel input, as its cached declaration says; nothing while
    // the declaration has not been read (nothing is read here).
    std::optional<bool> requires_channels() const;
    // The lower-case hexadecimal SHA-256 of `source`, computed once; every builder's record
    // shares it, since none changes the source.
    const std::string& source_revision() const;
    std::uint64_t fingerprint() const;
    std::string label() const;

  private:
    struct Derived {
        std::once_flag fingerprint_once;
        std::uint64_t fingerprint = 0;
    };
    std::shared_ptr<Derived> fingerprint_cell_ = std::make_shared<Derived>();
    struct Revision {
        std::once_flag once;
        std::string text;
    };
    std::shared_ptr<Revision> revision_cell_ = std::make_shared<Revision>();

    // The copy that every builder starts from.
    ScriptedAggregation changed_copy() const;
};

// A number in its compact display form, as labels and argument fields show it:
// four decimals, then trailing zeros and a trailing point removed (1.5, 2,
// 0.1235; -0.00004 gives "-0").
std::string format_number_argument(double number);

}  // namespace kelvanor::telemetry::scripting
