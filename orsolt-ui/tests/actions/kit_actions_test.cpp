/*
 * Pins down what other code can rely on in the kit's actions and in IndexPath: the registered
 * names, which actions can be built from a name and JSON, what equality compares, and the exact
 * text of a path. The registry test fills a fresh app through register_kit_actions before it asks
 * for anything, while the others work on plain values.
 */
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/list/index_path.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace orsolt::ui {
namespace {

TEST(KitActions, RegisteredByFullNameAndBuiltFromBindings) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    register_kit_actions(app);
    EXPECT_EQ(app.actions().names().size(), 59u);
    for (const char* name : {"ui::Cancel", "input::Cut", "number_input::Increment", "root::TabPrev",
                             "dialog::ConfirmDialog", "input::Replace All"}) {
        // The payload has a key that these actions do not use, and building still succeeds. The
        // name with a space in it is the one that must be refused.
        auto action = app.actions().build(name, nlohmann::json{{"ignored", 1}});
        if (std::string_view(name) == "input::Replace All") {
            EXPECT_FALSE(action) << name;
            continue;
        }
        ASSERT_TRUE(action) << name;
        EXPECT_EQ((*action)->name(), name);
    }
    EXPECT_EQ(app.actions().build("ui::Confirm", nullptr).error().message,
              "ui::Confirm cannot be built from JSON");
    EXPECT_EQ(app.actions().build("input::Enter", nullptr).error().message,
              "input::Enter cannot be built from JSON");
}

TEST(KitActions, EqualityLooksAtCarriedFlags) {
    ui::Confirm plain;
    ui::Confirm secondary;
    secondary.secondary = true;
    EXPECT_FALSE(plain.equals(secondary));
    EXPECT_TRUE(plain.equals(*plain.boxed_clone()));
    input::Enter shift;
    shift.shift = true;
    EXPECT_FALSE(shift.equals(input::Enter{}));
    EXPECT_TRUE(input::Cut{}.equals(input::Cut{}));
    // Two actions without any flags still differ when their types do.
    EXPECT_FALSE(input::Cut{}.equals(input::Copy{}));
}

TEST(IndexPathText, NamesTheRowElement) {
    IndexPath path{0, 12, 0};
    EXPECT_EQ(path.to_string(), "IndexPath(section: 0, row: 12, column: 0)");
    EXPECT_EQ(path.element_id(), "list-item-IndexPath(section: 0, row: 12, column: 0)");
    // The largest 64-bit value has to print in full, without turning negative or being rounded.
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ((IndexPath{max, 1, 2}).to_string(),
              "IndexPath(section: 18446744073709551615, row: 1, column: 2)");
    EXPECT_NE((IndexPath{0, 1, 0}), (IndexPath{0, 1, 1}));
}

}  // namespace
}  // namespace orsolt::ui
