#pragma once
// Two small update steps the page's add-widget dialogs share: the name input's placeholder kept
// equal to the name the dialog suggests (touched only when the suggestion changes), and the
// binding of a script argument of an add-table metric whose channel is a scripted math channel.

#include <optional>
#include <string>

#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk {

struct DialogNameField {
    kui::SharedString suggested_name;
    kui::Entity<orsolt::ui::InputState> input;

    // A new suggestion becomes the input's placeholder and the input draws again; the same text
    // again (by bytes, an empty one too) changes nothing.
    void sync_suggested_name(kui::SharedString suggestion, kui::App& app);
};

// Binds (or, with none, clears) the argument of the first metric with `key` when its channel is
// a scripted math channel; the dialog draws again only when the channel changed.
void bind_metric_argument(const kui::WeakEntity<AddTableDialogState>& dialog, std::uint64_t key,
                          const std::string& argument,
                          std::optional<telemetry::scripting::ScriptArgBinding> binding,
                          kui::App& app);

}  // namespace kelvanor::desk
