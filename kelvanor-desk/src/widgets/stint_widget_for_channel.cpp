#include "kelvanor-desk/widgets/stint_widget_for_channel.hpp"

#include <algorithm>
#include <cctype>

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

namespace widgets = application::records::widgets;

bool channel_needs_bindings(const telemetry::scripting::Channel& channel) {
    const auto* math = channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    return scripted != nullptr && scripted->input_context && !scripted->input_context->empty();
}

std::string stint_widget_name(const ChannelHolderChoice& choice) {
    const bool named = std::any_of(choice.host_name.begin(), choice.host_name.end(),
                                   [](unsigned char c) { return std::isspace(c) == 0; });
    if (named)
        return choice.host_name;  // as the host spells it, untrimmed
    if (choice.channel)
        if (const auto* recorded = choice.channel->extra())
            return recorded->system + " / " + recorded->name;
    return choice.label;
}

std::optional<application::records::workspace_document::PersistedTelemetryWidget>
stint_widget_for_channel(const ChannelHolderChoice& choice, widgets::StintShow show) {
    if (!choice.channel || channel_needs_bindings(*choice.channel))
        return std::nullopt;
    widgets::PersistedStintWidget stint;
    stint.name = stint_widget_name(choice);
    stint.show = show;
    widgets::PersistedStintAxis axis;
    axis.channels.emplace_back();
    axis.channels.back().channel.channel = choice.channel;
    stint.axes.push_back(std::move(axis));
    return application::records::workspace_document::PersistedTelemetryWidget{.value =
                                                                                  std::move(stint)};
}

}  // namespace kelvanor::desk
