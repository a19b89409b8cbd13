#pragma once
// The argument sections of the two kinds of user scripts that declare inputs: `MathChannelArgs`
// for a math channel and `ScriptAggregationArgs` for a library aggregation script. A section
// waits for the script's declaration, then shows one row per declared input in declaration
// order: a channel select for a channel input, the number field for a number input. A channel
// select offers only the recorded channels of the unit kind the input declares; while the input
// is automatic it shows the channel the input takes on the first selected source, and under it
// a line says for how many selected sources the input takes none. Its element ids carry the
// hash of the script's source, so an edited script gets fresh row states. Both are built fresh
// on every render of their owner and store nothing: every edit reaches the owner's change
// callback as (input name, new binding), none meaning "back to the default" for a number and
// "not bound" for a channel, and the owner's next render shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/components/math_args/aggregation_argument_field.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/element.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

using ArgumentChange = std::function<void(
    const std::string& input, std::optional<telemetry::scripting::ScriptArgBinding> binding,
    kui::App& app)>;
using ArgumentChangeCallback = std::shared_ptr<const ArgumentChange>;

inline constexpr const char* math_channel_unbound_text = "Not bound \u2014 channel renders empty";

struct MathChannelArgs {
    std::string id;
    telemetry::scripting::ScriptedMathChannel definition;
    std::string empty_channel_text = math_channel_unbound_text;
    ArgumentChangeCallback on_change;

    template <class F>
    static MathChannelArgs create(std::string id,
                                  telemetry::scripting::ScriptedMathChannel definition,
                                  F&& on_change) {
        return {std::move(id), std::move(definition), math_channel_unbound_text,
                std::make_shared<const ArgumentChange>(std::forward<F>(on_change))};
    }
    kui::AnyElement render(kui::Window& window, kui::App& app) const;
};

// Keeps a unit kind of Speed .. Percentage; any other kind is none: a number input of such a
// kind is entered as recorded.
std::optional<telemetry::CanonicalUnit> argument_unit_kind(
    std::optional<telemetry::CanonicalUnit> kind);

struct ScriptAggregationArgs {
    std::string id;
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> aggregation;
    ArgumentChangeCallback on_change;
    // The unit kind of the aggregated channel; one of the 13 kinds Speed .. Percentage.
    std::optional<telemetry::CanonicalUnit> unit_kind;

    // Keeps a unit kind of Speed .. Percentage; any other kind is stored as none.
    template <class F>
    static ScriptAggregationArgs create(
        std::string id,
        std::shared_ptr<const telemetry::scripting::ScriptedAggregation> aggregation,
        std::optional<telemetry::CanonicalUnit> unit_kind, F&& on_change) {
        return {std::move(id), std::move(aggregation),
                std::make_shared<const ArgumentChange>(std::forward<F>(on_change)),
                argument_unit_kind(unit_kind)};
    }
    kui::AnyElement render(kui::Window& window, kui::App& app) const;
};

// The section's id: the prefix, "-args-" (math channel) or "-aggregation-", and the source
// hash as 16 lower-case hexadecimal digits.
std::string argument_section_id(const std::string& prefix, bool aggregation,
                                std::uint64_t source_hash);

// The unit kind of a channel on the first outing of the lap selection that can be read: the
// outing of the current lap first, then the others in selection order. None without a channel,
// without such an outing, or for a kind outside Speed .. Percentage.
std::optional<telemetry::CanonicalUnit> channel_unit_kind(
    const std::optional<telemetry::scripting::Channel>& channel, const kui::App& app);

}  // namespace kelvanor::desk
