/*
 * Checks how a settings target, an entity edited under a saved identity, is found again by that
 * identity, first with a bare entity type and then with the widgets of a real page. The registries
 * get weak handles, so an entry counts just as long as something else holds its entity. Widgets
 * are registered while their page is built, and a lookup also depends on the page's token:
 * dropping it hides the page's widgets though their entities live on. The last test covers those
 * tokens alone, with plain numbers as page ids.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/page_tokens.hpp"
#include "kelvanor-desk-model/state/settings_targets.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "support/plot_page_window.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;
namespace saved = application::records::workspace_document;

// The least an entity needs to be registered; the value lets a candidate test tell two entities
// under one identity apart.
struct Axis {
    int value = 0;
};

// Sets the first byte alone, so different arguments give different identities and equal arguments
// the same one, which the tests of shared identities rely on.
Uuid uuid(std::uint8_t first) {
    Uuid id;
    id.bytes[0] = first;
    return id;
}

saved::PersistedTelemetryWidget track_map(Uuid id) {
    saved::PersistedTrackMapWidget map;
    map.id = id;
    return {map};
}
saved::PersistedTelemetryWidget value_widget(Uuid id) {
    saved::PersistedValueWidget value;
    value.id = id;
    return {value};
}

// An entity has one identity at a time: registering it under 2 removes the entry under 1, so one
// identity is left, not two. Releasing goes by entity id and needs no identity.
TEST(SettingsTargets, AnEntityReRegisteredUnderANewIdentityLeavesTheOld) {
    kui::TestApp test;
    auto& app = test.app();
    auto axis = app.new_entity_with(Axis{});
    auto& targets = targets_of<Axis>(app);
    targets.register_target(uuid(1), axis.downgrade());
    targets.register_target(uuid(2), axis.downgrade());
    EXPECT_FALSE(targets.resolve(uuid(1)));
    EXPECT_EQ(targets.resolve(uuid(2))->id(), axis.id());
    EXPECT_EQ(targets.identity_count(), 1U);
    // The same identity twice keeps one entry.
    targets.register_target(uuid(2), axis.downgrade());
    EXPECT_EQ(targets.entity_count(), 1U);
    targets.release(axis.id());
    EXPECT_EQ(targets.identity_count(), 0U);
    EXPECT_EQ(targets.entity_count(), 0U);
}

// The second entity is registered before the first, so getting the first back shows that the lower
// entity id decides and not the order of registration.
TEST(SettingsTargets, SharedIdentityResolvesTheLowestLiveEntityFirst) {
    kui::TestApp test;
    auto& app = test.app();
    auto first = app.new_entity_with(Axis{1});
    auto second = app.new_entity_with(Axis{2});
    auto& targets = targets_of<Axis>(app);
    targets.register_target(uuid(7), second.downgrade());
    targets.register_target(uuid(7), first.downgrade());
    EXPECT_EQ(targets.resolve(uuid(7))->id(), first.id());
    EXPECT_EQ(targets.identity_count(), 1U);  // identities, not entities
    // A candidate test can refuse the first one.
    EXPECT_EQ(targets
                  .resolve(uuid(7),
                           [&](const kui::Entity<Axis>& axis) { return axis.read(app).value != 1; })
                  ->id(),
              second.id());
    {
        // The registry was given a downgraded handle, so moving the strong one into this scope and
        // leaving it ends the entity. No release is called; the lookup has to pass over the dead
        // entry by itself.
        auto gone = std::move(first);  // released when this scope ends
    }
    EXPECT_EQ(targets.resolve(uuid(7))->id(), second.id());
    EXPECT_EQ(targets.identity_count(), 1U);
    // The new entity is never registered. Assigning it drops the last strong handle to the old
    // one, which leaves the identity with no live entity and the count at 0.
    second = app.new_entity_with(Axis{3});  // the registered one is released
    EXPECT_FALSE(targets.resolve(uuid(7)));
    EXPECT_EQ(targets.identity_count(), 0U);
}

TEST(SettingsTargets, AParentFollowsItsChildrensIdentities) {
    kui::TestApp test;
    auto& app = test.app();
    auto axis = app.new_entity_with(Axis{});
    auto other = app.new_entity_with(Axis{});
    auto& children = child_targets_of<Axis>(app);
    children.register_children({uuid(0xa), uuid(0xb)}, axis.downgrade());
    children.register_children({uuid(0xc)}, other.downgrade());
    // A parent's new list replaces its old one: going from a, b to b, c drops a, keeps b and adds
    // c. Identity c then has two parents, and the lower entity id is resolved.
    children.register_children({uuid(0xb), uuid(0xc)}, axis.downgrade());
    EXPECT_FALSE(children.resolve(uuid(0xa)));
    EXPECT_EQ(children.resolve(uuid(0xb))->id(), axis.id());
    EXPECT_EQ(children.resolve(uuid(0xc))->id(), std::min(axis.id(), other.id()));
    // Releasing one parent takes away its claims alone: b had no other parent and is gone, while c
    // still resolves to the other, which makes one identity.
    children.release(axis.id());
    EXPECT_FALSE(children.resolve(uuid(0xb)));
    EXPECT_EQ(children.resolve(uuid(0xc))->id(), other.id());
    EXPECT_EQ(children.identity_count(), 1U);
}

TEST(SettingsTargets, AKindThatNeverRegisteredResolvesNothingAndCreatesNothing) {
    kui::TestApp test;
    auto& app = test.app();
    EXPECT_EQ(find_targets<Axis>(app), nullptr);
    EXPECT_EQ(find_child_targets<Axis>(app), nullptr);
    EXPECT_FALSE(resolve_widget_target(WidgetKind::Value, uuid(1), app));
    EXPECT_EQ(widget_target_count(WidgetKind::TrackMap, app), 0U);
    // Checked after the lookups, because a lookup that created the registry on demand would show
    // up here.
    EXPECT_FALSE(app.has_global<TargetsGlobal<Axis>>());
}

// A page holding one widget row with `widgets`, listed (its token held) as the root view lists
// its pages.
struct ListedPage {
    // Declared before the token because members are initialised in this order and the token is
    // registered with the page's id.
    kui::Entity<TelemetryPage> page;
    PageToken token;

    ListedPage(std::vector<saved::PersistedTelemetryWidget> widgets, kui::App& app)
        : page(make(std::move(widgets), app)), token(PageTokens::register_page(page.id(), app)) {}
    // Builds the page through the same loading path as a saved one, starting from the basic record
    // so that the fields other than its rows are filled.
    static kui::Entity<TelemetryPage> make(std::vector<saved::PersistedTelemetryWidget> widgets,
                                           kui::App& app) {
        auto record = basic_telemetry_page_record();
        saved::PersistedTelemetryWidgetRow row;
        row.widgets = std::move(widgets);
        record.rows.clear();  // only the row of the test's widgets
        record.rows.push_back({row});
        return TelemetryPage::from_persisted(record, app);
    }
    kui::Entity<TelemetryWidgetRow> row(const kui::App& app) const {
        for (const PageRow& row : page.read(app).rows)
            if (row.widgets)
                return *row.widgets;
        ADD_FAILURE() << "the page has its widget row";
        return *page.read(app).rows.front().widgets;
    }
    std::vector<kui::Entity<TelemetryWidget>> widgets(const kui::App& app) const {
        return row(app).read(app).widgets;
    }
};

TEST(WidgetTargets, WidgetsAreFoundByIdentityAndKindWhileAlive) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    ListedPage listed(
        {track_map(uuid(1)), track_map(uuid(1)), track_map(uuid(2)), value_widget(uuid(3))}, app);
    // The test's own hold on the widgets follows the row's, so that a widget taken out of the
    // row is released.
    struct {
        std::vector<kui::Entity<TelemetryWidget>> widgets;
    } row{listed.widgets(app)};
    // Both lists hold strong handles, so the widget has to leave both before it is released.
    // Afterwards index 0 is the second of the two track maps that share identity 1.
    const auto drop_first = [&] {
        app.update(listed.row(app),
                   [](TelemetryWidgetRow& r, auto&) { r.widgets.erase(r.widgets.begin()); });
        row.widgets.erase(row.widgets.begin());
    };
    // Three track maps but two identities, 1 and 2: the count is of identities, not of widgets.
    EXPECT_EQ(widget_target_count(WidgetKind::TrackMap, app), 2U);
    EXPECT_EQ(widget_target_count(WidgetKind::Value, app), 1U);
    EXPECT_EQ(resolve_widget_target(WidgetKind::TrackMap, uuid(1), app)->id(), row.widgets[0].id());
    EXPECT_FALSE(resolve_widget_target(WidgetKind::TrackMap, uuid(3), app));
    EXPECT_EQ(resolve_widget_target(WidgetKind::Value, uuid(3), app)->id(), row.widgets[3].id());

    // A widget whose identity changed under it is refused until it registers again.
    app.update(row.widgets[3], [](TelemetryWidget& widget, auto&) {
        // Writes the saved identity directly, so the registry still files the widget under 3. The
        // lookup compares the entry with what the widget now says and refuses it; registering
        // again files it under 9.
        std::get<saved::PersistedValueWidget>(widget.saved.value).id = uuid(9);
    });
    EXPECT_FALSE(resolve_widget_target(WidgetKind::Value, uuid(3), app));
    register_widget_target(row.widgets[3], app);
    EXPECT_TRUE(resolve_widget_target(WidgetKind::Value, uuid(9), app));

    // Released with their row: the first of the shared identity, then all.
    drop_first();
    EXPECT_EQ(resolve_widget_target(WidgetKind::TrackMap, uuid(1), app)->id(), row.widgets[0].id());
    app.update(listed.row(app), [](TelemetryWidgetRow& r, auto&) { r.widgets.clear(); });
    row.widgets.clear();
    EXPECT_FALSE(resolve_widget_target(WidgetKind::TrackMap, uuid(1), app));
    EXPECT_EQ(widget_target_count(WidgetKind::TrackMap, app), 0U);
    EXPECT_EQ(widget_target_count(WidgetKind::Value, app), 0U);
}

// A page the root view no longer lists keeps its widgets from being found, even while its entity
// is still held.
TEST(WidgetTargets, AWidgetOfAPageNoLongerListedIsNotFound) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    ListedPage listed({value_widget(uuid(7))}, app);
    EXPECT_TRUE(resolve_widget_target(WidgetKind::Value, uuid(7), app));
    listed.token.reset();
    EXPECT_FALSE(resolve_widget_target(WidgetKind::Value, uuid(7), app));
    // A fresh token for the same page id is enough: the widget's own registration outlived the
    // unlisted spell and is not repeated.
    listed.token = PageTokens::register_page(listed.page.id(), app);
    EXPECT_TRUE(resolve_widget_target(WidgetKind::Value, uuid(7), app));
}

// Two views under one identity, the first on no page: a lookup of the live widget passes it over
// for the one on the page.
TEST(WidgetTargets, TheLiveWidgetIsTheFirstUnderItsIdentityOnAListedPage) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    // Created before the page so that it gets the lower entity id, which the assertion below
    // confirms; otherwise the plain lookup would not prefer it. Being on no page, it has to be
    // registered by hand.
    const auto loose = app.new_entity_with(TelemetryWidget{value_widget(uuid(4))});
    register_widget_target(loose, app);
    ListedPage listed({value_widget(uuid(4))}, app);
    const auto on_page = listed.widgets(app).at(0);
    ASSERT_LT(loose.id(), on_page.id());
    EXPECT_EQ(resolve_widget_target(WidgetKind::Value, uuid(4), app)->id(), loose.id());
    EXPECT_EQ(resolve_live_widget_target(WidgetKind::Value, uuid(4), app)->id(), on_page.id());
    listed.token.reset();
    // Neither candidate is left: the loose widget has no page, and the other's page has lost its
    // token.
    EXPECT_FALSE(resolve_live_widget_target(WidgetKind::Value, uuid(4), app))
        << "nor on a page the root view no longer lists";
}

TEST(WidgetTargets, AWidgetIsFoundByItsIdentityUnderItsOwnKindOnly) {
    kui::TestApp test;
    auto& app = test.app();
    testing::install_plot_state(app);
    ListedPage listed({value_widget(uuid(5)), track_map(uuid(6))}, app);
    const auto widgets = listed.widgets(app);
    const auto widget = resolve_widget_target(WidgetKind::Value, uuid(5), app);
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->id(), widgets[0].id());
    EXPECT_FALSE(resolve_widget_target(WidgetKind::Value, uuid(6), app)) << "a track map";
}

TEST(PageTokens, ATokenLivesWithItsHolderAndAFreshOneReplacesTheOld) {
    kui::TestApp test;
    auto& app = test.app();
    EXPECT_EQ(PageTokens::lookup(4, app), nullptr);
    PageToken token = PageTokens::register_page(4, app);
    EXPECT_EQ(PageTokens::lookup(4, app), token);
    // The first token is still held here, yet the lookup gives the newer one. Once that is dropped
    // the page has no token at all: the lookup does not fall back to the older one.
    PageToken replaced = PageTokens::register_page(4, app);
    EXPECT_EQ(PageTokens::lookup(4, app), replaced);
    PageToken other = PageTokens::register_page(5, app);
    replaced.reset();
    EXPECT_EQ(PageTokens::lookup(4, app), nullptr);
    EXPECT_EQ(PageTokens::lookup(5, app), other);
    // Registering sweeps the entries no longer held.
    token.reset();
    PageTokens::register_page(6, app);
    // Looks into the map itself, since a lookup gives null for a dropped token whether or not its
    // entry has been swept.
    EXPECT_EQ(app.global<PageTokens>().tokens.count(4), 0U);
}

}  // namespace
}  // namespace kelvanor::desk
