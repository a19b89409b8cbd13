#include <gtest/gtest.h>

#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/row_transfer.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::CommandOutcome;
using testing::DeskBridgeWindow;

constexpr std::size_t page_text_limit = 524'288;

struct BoundsWindow : DeskBridgeWindow {
    BoundsWindow() { add_page_change_adapter(app); }
    structural::PageCommandsFeature pages;
    structural::RowTransferFeature rows;
    structural::WidgetTransferFeature widget_moves;
    const Json basic = record(0);

    Json record(std::size_t index) {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(index).read(app).to_persisted(app));
    }
    std::string id(std::size_t index) { return page(index).read(app).id.to_string(); }
    // The first page's starting configuration with setting overrides of long names that bring
    // its text to at least `bytes` (and at most about a kilobyte more); `tag` keeps the names of
    // two such configurations apart.
    Json padded(std::size_t bytes, char tag) const {
        Json configuration = basic;
        for (std::size_t n = 0; configuration.dump().size() < bytes; ++n)
            configuration["settings"][std::string(1000, tag) + std::to_string(n)] = {
                {"value", 1.0}};
        return configuration;
    }
    void replace(std::size_t index, Json configuration) {
        const auto done =
            run(pages, "replace", {{"target", id(index)}, {"configuration", configuration}});
        ASSERT_TRUE(done.ok()) << done.message();
    }
    // A second page that still takes `arriving` bytes within the page limit, and a first page
    // padded to `fill` of that limit.
    void two_pages(std::size_t arriving, double fill) {
        const auto loaded = run(
            pages, "load", {{"configuration", padded(page_text_limit - arriving - 2'100, 'b')}});
        ASSERT_TRUE(loaded.ok()) << loaded.message();
        replace(0, padded(static_cast<std::size_t>(fill * (page_text_limit - 1'100)), 'a'));
    }
    Json widget_row() {
        const Json first = record(0);
        for (const Json& row : first["rows"]) {
            if (row["type"] == "widgets")
                return row["row"];
        }
        return nullptr;
    }
};

// Each kind of structural change keeps its forward and inverse records within the bound of its
// kind: the change is made on pages somewhat smaller, and refused, leaving every page as it
// was, on pages large enough to carry its records past the bound.
TEST(RecoveryRecordBounds, AChangeWhoseRecordsOutgrowTheirBoundIsRefused) {
    struct Case {
        const char* family;
        std::function<void(BoundsWindow&, bool over)> pages;
        std::function<CommandOutcome(BoundsWindow&)> change;
    };
    const std::vector<Case> cases = {
        {"pages, a replaced page and its replacement past 1 MiB",
         [](BoundsWindow& w, bool over) { w.replace(0, w.padded(over ? 520'000 : 490'000, 'a')); },
         [](BoundsWindow& w) {
             return w.run(w.pages, "replace",
                          {{"target", w.id(0)}, {"configuration", w.padded(523'000, 'b')}});
         }},
        {"row transfers, two pages near the page limit",
         [](BoundsWindow& w, bool over) {
             w.two_pages(w.basic["rows"][0].dump().size(), over ? 1.0 : 0.95);
         },
         [](BoundsWindow& w) {
             return w.run(w.rows, "move_row",
                          {{"target", w.record(0)["rows"][0]["row"]["id"]},
                           {"page", w.id(1)},
                           {"index", 0}});
         }},
        {"widget transfers, two pages near the page limit",
         [](BoundsWindow& w, bool over) {
             w.two_pages(w.widget_row()["widgets"][0].dump().size() + 200, over ? 1.0 : 0.95);
         },
         [](BoundsWindow& w) {
             return w.run(w.widget_moves, "move",
                          {{"target", w.widget_row()["widgets"][0]["widget"]["id"]},
                           {"page", w.id(1)},
                           {"index", 0}});
         }},
    };
    for (const Case& c : cases) {
        {
            BoundsWindow w;
            c.pages(w, false);
            const auto admitted = c.change(w);
            EXPECT_TRUE(admitted.ok()) << c.family << ": " << admitted.message();
        }
        BoundsWindow w;
        c.pages(w, true);
        std::vector<Json> before;
        for (std::size_t i = 0; i < w.root().pages().size(); ++i)
            before.push_back(w.record(i));
        const auto refused = c.change(w);
        if (refused.ok()) {
            ADD_FAILURE() << c.family << ": committed";
            continue;
        }
        EXPECT_EQ(refused.result.error().code, application::ErrorCode::limit_exceeded) << c.family;
        EXPECT_EQ(refused.message(),
                  "Result exceeds the response limit; paginate or narrow the request.")
            << c.family;
        ASSERT_EQ(w.root().pages().size(), before.size()) << c.family;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(w.record(i), before[i]) << c.family;
    }
}

}  // namespace
}  // namespace kelvanor::desk
