/*
 * Checks that the channel owner registry keeps one owner per view and drops it when the view is
 * released. The test registers one view twice and a second view once, and records each call of
 * assign_page_gate to see which views got a mark. ViewOwner supplies the owner interface with
 * fixed answers and holds its view weakly, so a registration doesn't keep the view alive.
 */
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/test_app.hpp"

namespace kelvanor::desk::traces {
namespace {

struct View {
    int traces = 0;
};

// An owner without traces: the registry only needs its view.
class ViewOwner final : public ChannelOwner {
  public:
    explicit ViewOwner(kui::WeakEntity<View> view) : view_(std::move(view)) {}
    kui::EntityId entity() const override { return view_.id(); }
    std::optional<OwnerLapScope> lap_scope(kui::App&) const override {
        return OwnerLapScope::Selected;
    }
    TraceUpdate update_traces(std::span<const std::size_t>,
                              const std::function<void(std::size_t, ChannelTrace&, kui::App&)>&,
                              bool, kui::App&) override {
        // Reports success for as long as the view lives, whatever indices are asked for, as there
        // are no traces to look up.
        return {.all_found = !gone()};
    }
    std::optional<bool> follows_selection(kui::App&) const override { return true; }
    bool visit_trace(std::size_t, const std::function<void(ChannelTrace&, kui::App&)>&,
                     kui::App&) override {
        return false;
    }
    // A weak handle that can't be upgraded means the view has been released.
    bool gone() const override { return !view_.upgrade(); }

  private:
    kui::WeakEntity<View> view_;
};

// A view registered twice keeps its first owner and is handed its page's mark once; released,
// it leaves the registry and the other views stay.
TEST(ChannelOwnerRegistry, AViewRegistersOnceAndLeavesTheRegistryWhenReleased) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<kui::EntityId> assigned;
    // Stands in for the page's own hook and logs the ids in call order, so a second call for the
    // same view would show up as an extra entry.
    channel_owner_registry(app).assign_page_gate = [&](kui::EntityId id, kui::App&) {
        assigned.push_back(id);
    };
    std::optional<kui::Entity<View>> view = app.new_entity_with(View{});
    const kui::Entity<View> other = app.new_entity_with(View{});
    // Kept apart from the handle, since view is reset below and the id is still needed to look the
    // entry up.
    const kui::EntityId released = view->id();
    const auto first = std::make_shared<ViewOwner>(view->downgrade());
    register_channel_owner(app, *view, first);
    register_channel_owner(app, *view, std::make_shared<ViewOwner>(view->downgrade()));
    register_channel_owner(app, other, std::make_shared<ViewOwner>(other.downgrade()));
    test_app.run_until_parked();

    const auto& owners = channel_owner_registry(app).owners;
    ASSERT_EQ(owners.size(), 2U);
    EXPECT_EQ(owners.at(released), first) << "the first registration holds";
    EXPECT_EQ(assigned, (std::vector<kui::EntityId>{released, other.id()}));

    // Drops the test's only strong handle to this view; first keeps just the owner alive, so the
    // entry has to leave because of the view.
    view.reset();
    test_app.run_until_parked();
    EXPECT_FALSE(channel_owner_registry(app).owners.contains(released));
    EXPECT_TRUE(channel_owner_registry(app).owners.contains(other.id()));
    EXPECT_EQ(assigned.size(), 2U);
}

}  // namespace
}  // namespace kelvanor::desk::traces
