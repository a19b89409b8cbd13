#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "support/root_window.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

struct FreshPanelView {
    OrsoltCloudEntity cloud;
    kui::AnyElement render(kui::Window& window, kui::Context<FreshPanelView>& cx) {
        return render_cloud_panel(cloud, window, cx.app());
    }
};

// A panel built afresh, nobody signed in and nothing kept from an earlier run, opens on the
// Current Event tab and says that no event is kept for offline use.
TEST(CloudBrowserPanel, AFreshPanelSignedOutOpensOnTheCurrentEventWithNothingCached) {
    testing::RootWindow w;
    OrsoltCloudEntity cloud = w.app.new_entity_with(OrsoltCloud());
    EXPECT_EQ(cloud.read(w.app).tab, CloudTab::current_event);
    auto panel = w.app.new_entity_with(FreshPanelView{cloud});
    orsolt::ui::Root::update(
        w.window, w.app,
        [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [panel](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                    d.children.push_back(kui::into_any(
                        kui::div().w(kui::px(900)).h(kui::px(600)).child(kui::to_any_view(panel))));
                    return d;
                },
                win, cx);
        });
    w.settle();
    EXPECT_NE(w.node(kui::AccessRole::label, "No current event is cached for offline use."),
              nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
