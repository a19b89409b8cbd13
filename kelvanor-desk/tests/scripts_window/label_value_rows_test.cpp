// The preview's label and value rows drawn in a real window: one row per pair in order, each
// label at the left edge and its value at the right edge.

#include "kelvanor-desk/scripts_window/label_value_rows.hpp"

#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// The column is fixed at 300 px, narrower than the 400 px window, so a value's right edge can be
// checked against 300 and not against the window's own edge.
struct Rows {
    std::vector<LabelValuePair> pairs;
    kui::AnyElement render(kui::Window&, kui::Context<Rows>&) {
        auto column = kui::div().flex().flex_col().w(kui::px(300));
        for (kui::AnyElement& row : render_label_value_rows(pairs, kui::hsla(0, 0, 0.5F, 1)))
            column.child(std::move(row));
        return kui::into_any(std::move(column));
    }
};

struct RowsWindow : ::testing::Test {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    // Null until `show` has opened the window. `label` dereferences it unchecked, so a test calls
    // `show` first.
    kui::Window* window = nullptr;

    void show(std::vector<LabelValuePair> pairs) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {400, 300};
        // The builder keeps the window's address for later lookups and moves `pairs` into the
        // view, so `pairs` is not to be read after this call.
        handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
            window = &w;
            return kui::to_any_view(a.new_entity_with(Rows{std::move(pairs)}));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Values are looked up here as well as labels, since both are drawn with the label role: the
    // test finds "1200" the same way as "Samples". The text must match in full, and null means
    // that no such node was drawn.
    const kui::Window::AccessNode* label(std::string_view text) {
        for (const auto& node : window->access_nodes())
            if (node.info.role == kui::AccessRole::label && node.info.label.view() == text)
                return &node;
        return nullptr;
    }
};

TEST_F(RowsWindow, EachPairIsARowWithItsLabelLeftAndItsValueRight) {
    // No pairs give no rows at all, not one blank row.
    EXPECT_TRUE(render_label_value_rows({}, kui::hsla(0, 0, 0, 1)).empty());
    show({{"Samples", "1200"}, {"Laps", "3"}, {"Empty", ""}});
    const auto* samples = label("Samples");
    const auto* count = label("1200");
    const auto* laps = label("Laps");
    const auto* empty = label("Empty");
    ASSERT_TRUE(samples && count && laps && empty);
    EXPECT_FLOAT_EQ(samples->bounds.origin.x, 0);
    EXPECT_FLOAT_EQ(count->bounds.right(), 300) << "the value at the row's right edge";
    EXPECT_LT(samples->bounds.origin.y, laps->bounds.origin.y);
    EXPECT_LT(laps->bounds.origin.y, empty->bounds.origin.y) << "an empty value still has a row";
}

}  // namespace
}  // namespace kelvanor::desk
