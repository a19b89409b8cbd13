#pragma once
// The picker of one aggregation, a built-in one or a library script, out of titled sections.
// The owning view builds it every frame with the sections, the current value and a change
// handler; the select behind it is kept by the window under the picker's id, takes new items
// only when the values change, and always reports to the latest frame's handler. Its search
// finds a script aggregation by its title, its description or its file name, a built-in one by
// its title.

#include "orsolt-ui/select/select_state.hpp"
#include "orsolt-ui/styled/size_step.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

using AggregationValue = telemetry::scripting::AggregationChoice;
using AggregationChange = std::function<void(const AggregationValue& value, kui::App& app)>;

struct AggregationSection {
    std::optional<kui::SharedString> title;
    std::vector<AggregationValue> values;
};

// Whether two values stand for one aggregation: the same built-in kind, or the same script.
bool same_aggregation(const AggregationValue& a, const AggregationValue& b);

// What the window keeps for one picker.
struct AggregationSelectState {
    kui::Entity<orsolt::ui::SelectState> select;
    std::shared_ptr<AggregationChange> on_change = std::make_shared<AggregationChange>();
    std::optional<std::vector<AggregationValue>> last_items = std::nullopt;
    kui::Subscription confirmed = {};
    // The search typed in the popup, and the last frame's sections it narrows.
    std::string query = {};
    std::vector<AggregationSection> sections = {};
};

struct AggregationSelect {
    std::vector<AggregationSection> sections = {};
    kui::Length popup_height = kui::Length(kui::rems(orsolt::ui::picker_menu_max_height_rems));
    orsolt::ui::SizeStep size = {};
    std::optional<AggregationValue> value = std::nullopt;
    kui::ElementId id = "aggregation-select";
    // Shown while no value is chosen.
    std::optional<kui::SharedString> placeholder = kui::SharedString("Select an aggregation");
    AggregationChange on_change = nullptr;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
