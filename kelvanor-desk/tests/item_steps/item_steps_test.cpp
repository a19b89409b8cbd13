/*
 * Drives math_channel_registry_entry with a build callback that may return nothing, and draws the
 * reset-offset tooltip in a small test window to read back its text. The first test needs no
 * window; the second hosts the tooltip in a view, because building it takes a window and an app.
 */
#include "kelvanor-desk-model/math_channels/math_channel_registry_entry.hpp"
#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

TEST(MathChannelRegistryEntry, DefinitionsWithoutAnEntryAreSkipped) {
    struct Definition {
        std::string name;
        bool valid;
    };
    struct Entry {
        int arity = 0;
    };
    // An empty optional from this callback makes the whole item empty; a name alone does not
    // produce one.
    auto build = [](const Definition& d) -> std::optional<Entry> {
        if (!d.valid)
            return std::nullopt;
        return Entry{2};
    };
    auto item = math_channel_registry_entry(Definition{"Brake balance", true}, build);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->name, "Brake balance");
    item->entry->arity = 3;  // the cell is mutable for its owner
    EXPECT_EQ(item->entry->arity, 3);
    EXPECT_FALSE(math_channel_registry_entry(Definition{"Broken", false}, build).has_value());
}

struct Host {
    kui::AnyElement render(kui::Window& window, kui::Context<Host>& cx) {
        return kui::into_any(kui::div().child(reset_offset_tooltip(window, cx.app())));
    }
};

TEST(ResetOffsetTooltip, ShowsItsText) {
    kui::TestApp test_app;
    kui::WindowHandle handle =
        test_app.open_window<Host>({200, 60}, [](kui::Window&, auto&) { return Host{}; });
    test_app.draw(handle);
    // Drawing has to come first, as the scene holds what the frame painted.
    const auto texts = test_app.window(handle).scene().all<kui::TextPrimitive>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->line.text(), "Reset offset");
}

}  // namespace
}  // namespace kelvanor::desk
