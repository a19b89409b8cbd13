#pragma once
// A click handler of the cloud browser: the action runs on the cloud state inside an update,
// with the window clicked in; a cloud state that is gone takes no click.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "ui-framework/interactivity.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

template <class F>
kui::ClickHandler on_cloud(const OrsoltCloudEntity& cloud, F act) {
    return [weak = cloud.downgrade(), act](const kui::ClickEvent&, kui::Window& window,
                                           kui::App& app) {
        (void)app.update(weak, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
            act(state, window, cx);
        });  // a cloud state that is gone has nothing to do
    };
}

}  // namespace kelvanor::desk
