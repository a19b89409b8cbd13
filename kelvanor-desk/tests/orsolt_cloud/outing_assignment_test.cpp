// An outing's assignment cell: its session's name, else its event's, else "Unassigned", and the
// web app page it opens (none unassigned), drawn in the Outings tab as a link.

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"

#include "cloud_fixture.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// Builds the outings used throughout these tests. The name is fixed to "Run", so two results
// differ only by id and by which of the two references is set; a test that needs another name
// changes it afterwards.
catalog::OutingSummary outing(std::string id, std::optional<catalog::NamedResourceRef> event,
                              std::optional<catalog::NamedResourceRef> session) {
    catalog::OutingSummary made;
    made.id = std::move(id);
    made.name = "Run";
    made.event = std::move(event);
    made.session = std::move(session);
    return made;
}

TEST(OutingAssignment, TheSessionComesBeforeTheEventAndNeitherHasNoLink) {
    const catalog::NamedResourceRef event{.id = "e-1", .name = "Spring Round"};
    const catalog::NamedResourceRef session{.id = "s 1/2", .name = "Qualifying"};
    struct Case {
        catalog::OutingSummary outing;
        const char* text;
        std::optional<CloudWebTarget> target;
    };
    // With both references set the session wins, and its target pairs "sessions" with the
    // session's id, not the event's. The id "s 1/2" is expected back unchanged, so the space and
    // slash must not be escaped in the row's target.
    const Case cases[] = {
        {outing("o-1", event, session), "Qualifying", CloudWebTarget{"sessions", "s 1/2"}},
        {outing("o-2", event, std::nullopt), "Spring Round", CloudWebTarget{"events", "e-1"}},
        {outing("o-3", std::nullopt, std::nullopt), "Unassigned", std::nullopt},
    };
    for (const Case& c : cases) {
        const CloudResourceRow row = collection_row(c.outing);
        // The assignment is read as the last cell, so a column added after it would break this
        // check.
        EXPECT_EQ(row.cells.back(), c.text);
        EXPECT_EQ(row.assignment, c.target) << c.text;
    }
}

TEST(OutingTitle, AnOutingWithoutANameIsShownAsUnnamedAndAnEmptyNameStaysEmpty) {
    // An absent name and an empty one are different inputs: only the absent one gets the
    // placeholder, and only in the cell, since the row's name stays empty.
    catalog::OutingSummary unnamed = outing("o-1", std::nullopt, std::nullopt);
    unnamed.name.reset();
    const CloudResourceRow row = collection_row(unnamed);
    EXPECT_EQ(row.cells.front(), "Unnamed outing");
    EXPECT_EQ(row.name, "") << "the download keeps the outing's own (absent) name";
    catalog::OutingSummary empty = outing("o-2", std::nullopt, std::nullopt);
    empty.name = "";
    EXPECT_EQ(collection_row(empty).cells.front(), "");
}

struct OutingsTab : testing::CloudFixture {
    OutingsTab() {
        change([](OrsoltCloud& c) {
            c.tab = CloudTab::outings;
            // Index 2 has to be the slot the Outings tab draws from. The first row has a session
            // but no event, a pairing the table of cases above leaves out.
            c.loaded[2].rows = {
                collection_row(outing("o-1", std::nullopt, catalog::NamedResourceRef{"s-1", "Q"})),
                collection_row(outing("o-2", std::nullopt, std::nullopt))};
        });
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                // The builder captures the fixture and renders the panel from its cloud entity, so
                // the fixture must outlive the dialog.
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window& dw, kui::App& a) {
                        d.width_value = kui::px(1000);
                        d.children.push_back(
                            kui::into_any(kui::div()
                                              .w(kui::px(960))
                                              .h(kui::px(600))
                                              .child(render_cloud_panel(cloud, dw, a))));
                        return d;
                    },
                    win, cx);
            });
        w.settle();
    }
};

// The assigned outing's session opens from its cell; the unassigned one has only its name's link.
TEST_F(OutingsTab, AnAssignedOutingsCellOpensItsSession) {
    int links = 0;
    // Name links and assignment links share one label, so they can only be told apart by their
    // total; a link on the unassigned cell would make it 4.
    for (const auto& node : w.window.access_nodes())
        links +=
            node.info.role == kui::AccessRole::button && node.info.label == "Open in Orsolt Cloud";
    EXPECT_EQ(links, 3) << "two names and one assignment";
    EXPECT_NE(w.node(kui::AccessRole::label, "Unassigned"), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
