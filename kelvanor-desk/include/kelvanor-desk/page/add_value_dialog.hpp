#pragma once
// The body of the dialog that adds a value widget: its name (the channel's label with the
// aggregation's in parentheses when none is typed), the channel it reads, the aggregation that
// reduces the channel to one number, and the arguments of a script channel or aggregation.

#include <optional>
#include <string>

#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"
#include "kelvanor-desk/page/add_dialog_form.hpp"
#include "kelvanor-desk/page/add_widget_dialog_updates.hpp"

namespace kelvanor::desk {

class AddValueDialogState {
  public:
    static kui::Entity<AddValueDialogState> make(kui::Window& window, kui::App& app);

    AggregationValue aggregation{telemetry::Aggregation::Current};
    ChannelChoice channel;
    DialogNameField name;

    // The channel again (a script channel by its normalised source) changes nothing.
    void choose_channel(ChannelChoice chosen, kui::Context<AddValueDialogState>& cx);
    // The channel select's choice: a script channel of the same name (or source, unnamed) keeps
    // the one held; anything else, no channel included, replaces it and redraws every window.
    void set_value_channel(ChannelChoice chosen, kui::Context<AddValueDialogState>& cx);
    // The aggregation it holds changes nothing.
    void choose_aggregation(AggregationValue chosen, kui::Context<AddValueDialogState>& cx);
    // The aggregation with changed arguments, which counts as the same one.
    void replace_aggregation(AggregationValue changed, kui::Context<AddValueDialogState>& cx);

    // Empty without a channel.
    std::string default_name(const kui::App& app) const;
    bool is_ready() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddValueDialogState>& cx);
};

}  // namespace kelvanor::desk
