#pragma once
// A view that draws channels made by library scripts is drawn again whenever the script library
// changes: a script that stops loading, or loads again, changes what the view may show.

#include <vector>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "ui-framework/context.hpp"

namespace kelvanor::desk {

template <class View>
void redraw_on_library_change(std::vector<kui::Subscription>& subscriptions,
                              kui::Context<View>& cx) {
    if (const auto* registry = cx.app().template try_global<MathChannelRegistryEntity>())
        subscriptions.push_back(
            cx.observe(registry->entity,
                       [](View&, const auto&, kui::Context<View>& redrawn) { redrawn.notify(); }));
}

}  // namespace kelvanor::desk
