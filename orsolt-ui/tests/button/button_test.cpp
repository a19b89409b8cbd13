// The kit's button on a real window: which clicks reach its handler and which reach the row
// around it, its hover handler, the ids its constructor forms make, the handlers it keeps and
// the name it gives assistive technology, and the one allocation that setting a handler costs.

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>

// Allocations made by this thread, for the test that counts them; other threads leave it alone.
thread_local std::size_t thread_allocations = 0;

// Replaces the global operator new for the whole test program and counts each call on the calling
// thread. Array new is counted too, as its default form calls this one. A request for zero bytes
// asks malloc for one, because malloc(0) may return null, which would be taken for a failure.
void* operator new(std::size_t size) {
    ++thread_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    // operator new may not return null, so a failed malloc becomes the standard exception.
    throw std::bad_alloc();
}
// The memory comes from malloc, so it has to go back through free; a null pointer is accepted and
// does nothing.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form may be called in place of the plain one, so it is replaced as well; free has no
// use for the size.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace orsolt::ui {
namespace {

// The view most tests here draw: a clickable row that fills the window, with the button under test
// at its top left corner. The row counts the clicks that get past the button.
struct Host {
    // Called at each render to build a new button, so it must be callable many times, and whatever
    // it captures by reference must outlive the window.
    std::function<Button()> make;
    // Points at a counter owned elsewhere; it must be set before a click reaches the row, whose
    // handler increments it without a check.
    int* row_clicks = nullptr;
    kui::AnyElement render(kui::Window& window, kui::Context<Host>& cx) {
        // Copied into a local so that the handler captures the counter's address and not this
        // view.
        int* clicks = row_clicks;
        return kui::into_any(
            kui::div()
                .id("row")
                .size_full()
                .flex()
                .items_start()
                .on_click([clicks](const kui::ClickEvent&, kui::Window&, kui::App&) { ++*clicks; })
                .child(make().render(window, cx.app())));
    }
};

// Opens a 200 by 100 window on a Host and draws it once, so that a test can click or read the
// scene straight after construction. The Host keeps the address of row_clicks, so this object must
// stay where it was built.
struct ButtonWindow {
    kui::TestApp t;
    kui::WindowHandle handle;
    int row_clicks = 0;

    // The builder moves make into the Host, so it can serve for one view only.
    explicit ButtonWindow(std::function<Button()> make) {
        init(t.app());
        handle = t.open_window<Host>({200, 100}, [&](kui::Window&, kui::Context<Host>&) {
            return Host{std::move(make), &row_clicks};
        });
        t.draw(handle);
    }
    // A press and a release at the same point make a click. The point (6, 6) lies inside the
    // button, which starts at the window's corner.
    void click() {
        t.simulate_mouse_down(handle, {6, 6});
        t.simulate_mouse_up(handle, {6, 6});
    }
};

// Counts the handler's calls and the row's clicks side by side, so a click that reaches both, or
// neither, shows up as a wrong pair.
TEST(Button, ClicksReachTheHandlerOrTheRowAroundIt) {
    struct Case {
        const char* name;
        // When false the button is given no handler at all, which is not the same as a disabled
        // one: the row expects the click to pass through.
        bool handler;
        bool disabled;
        bool loading;
        int handler_calls;
        int row_clicks;
    };
    const Case cases[] = {
        {"an enabled button calls its handler and keeps the click", true, false, false, 1, 0},
        {"a disabled button swallows the click", true, true, false, 0, 0},
        {"a loading button swallows the click", true, false, true, 0, 0},
        {"a button without a handler lets the row take the click", false, false, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window because the handler holds a reference to it.
        int calls = 0;
        ButtonWindow w([&] {
            // The setters work on a moved button and hand it back, so an optional step has to
            // assign the result to the variable again.
            auto button = Button("b").icon(kui::SharedString("icons/plus.svg"));
            if (c.handler)
                button = std::move(button).on_click(
                    [&calls](const kui::ClickEvent&, kui::Window&, kui::App&) { ++calls; });
            return std::move(button).disabled(c.disabled).loading(c.loading);
        });
        w.click();
        EXPECT_EQ(calls, c.handler_calls);
        EXPECT_EQ(w.row_clicks, c.row_clicks);
    }
}

TEST(Button, AHoverHandlerRunsOnlyOnAnEnabledButton) {
    for (const bool disabled : {false, true}) {
        int hovers = 0;
        ButtonWindow w([&] {
            return Button("b").label("Save").disabled(disabled).on_hover(
                [&hovers](bool, kui::Window&, kui::App&) { ++hovers; });
        });
        // The first move enters the button and the second leaves it for an empty part of the row.
        // The handler may run for both, so the check asks only whether it ran at all.
        w.t.simulate_mouse_move(w.handle, {6, 6});
        w.t.simulate_mouse_move(w.handle, {150, 80});
        EXPECT_EQ(hovers > 0, !disabled) << "disabled " << disabled;
    }
}

// Assistive technology hears that a disabled button is unavailable, and a loading one is not.
TEST(Button, ADisabledButtonIsUnavailableToAssistiveTechnology) {
    struct Case {
        const char* name;
        bool disabled;
        bool loading;
    };
    const Case cases[] = {
        {"enabled", false, false}, {"disabled", true, false}, {"loading", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonWindow w(
            [&] { return Button("b").label("Save").disabled(c.disabled).loading(c.loading); });
        const auto nodes = w.t.window(w.handle).access_nodes();
        // The row has an accessibility node of its own in principle, so the button is picked by
        // both its role and its label.
        const auto save = std::find_if(nodes.begin(), nodes.end(), [](const auto& node) {
            return node.info.role == kui::AccessRole::button && node.info.label.view() == "Save";
        });
        // Stops here when nothing was found, as the next line dereferences the iterator.
        ASSERT_NE(save, nodes.end());
        EXPECT_EQ(save->info.state.disabled, c.disabled);
    }
}

// Uses a weak pointer to see when the first handler is destroyed. The handler owns the only strong
// reference, so the pointer expires exactly when the button lets go of it.
TEST(Button, ASecondHandlerReplacesTheFirstAndReleasesItsState) {
    auto first_state = std::make_shared<int>(1);
    // Taken before the strong reference moves into the handler; afterwards first_state is empty.
    std::weak_ptr<int> watch = first_state;
    auto button = Button("b").on_click(
        [kept = std::move(first_state)](const kui::ClickEvent&, kui::Window&, kui::App&) {});
    // Still alive here, which shows that the button holds the handler and that the later expiry
    // comes from the replacement.
    EXPECT_FALSE(watch.expired());
    button = std::move(button).on_click([](const kui::ClickEvent&, kui::Window&, kui::App&) {});
    EXPECT_TRUE(watch.expired());
    // The icon follows the same rule as the handler: the last one set is the one kept.
    button = std::move(button).icon(kui::SharedString("icons/one.svg"));
    button = std::move(button).icon(kui::SharedString("icons/two.svg"));
    ASSERT_TRUE(button.icon_element());
    EXPECT_EQ(std::get<Icon>(button.icon_element()->icon).path, kui::SharedString("icons/two.svg"));
}

// The handler and what it captured go into the shared holder in one allocation, however much it
// captured: a button is given its handler in every frame.
TEST(Button, SettingAClickHandlerAllocatesOnlyItsHolder) {
    auto button = Button("b");
    auto held = std::make_shared<int>(1);
    std::string text(40, 'x');  // on the heap already: moved, not copied
    // Built with its captures before the counter is read, so that making the handler itself is not
    // counted.
    auto handler = [held = std::move(held), text = std::move(text), index = std::size_t{3}](
                       const kui::ClickEvent&, kui::Window&, kui::App&) {};
    // Only the difference between the two readings matters; what the thread allocated earlier
    // drops out.
    const std::size_t before = thread_allocations;
    // Bound to a reference so that the test does not construct a further Button, whose allocations
    // could add to the count.
    Button&& same = std::move(button).on_click(std::move(handler));
    EXPECT_EQ(thread_allocations - before, 1U);
    EXPECT_TRUE(same.click_handler());
}

// Compares ids as values. The last part needs an app only because an entity has to be created in
// one.
TEST(Button, IdFormsMakeNamesAndNamedNumbers) {
    std::string formatted = "row-" + std::to_string(7);
    const Button owned(std::move(formatted));
    // Reusing the string after the move shows that the id keeps its own text and does not look
    // into the caller's variable.
    formatted.assign("something else");
    EXPECT_EQ(owned.id(), kui::ElementId("row-7"));

    // The number is part of the id, so buttons of one name in a list stay distinct.
    EXPECT_NE(Button("lap", std::uint64_t{1}).id(), Button("lap", std::uint64_t{2}).id());
    // The width of the integer type does not matter: 3 gives the same id as 32 or as 64 bits.
    EXPECT_EQ(Button("lap", std::uint32_t{3}).id(), Button("lap", std::uint64_t{3}).id());

    kui::TestApp t;
    struct Thing {};
    auto entity = t.app().new_entity<Thing>([](kui::Context<Thing>&) { return Thing{}; });
    // The same entity must give the same id each time, since buttons are rebuilt at each render.
    EXPECT_EQ(Button("add", entity).id(), Button("add", entity).id());
    EXPECT_EQ(Button("add", entity).id().kind(), kui::ElementId::Kind::named_integer);
}

// The colours a button rests in and shows under the pointer, by variant and state.
TEST(Button, EachStateIsDrawnInItsOwnColours) {
    using design::ButtonKind;
    using design::ButtonState;
    // Looks up the background the design gives a kind in a state, so the expected colours below
    // follow the design tables and not copied numbers.
    auto fill = [](ButtonKind kind, ButtonState state) {
        return design::button_colors({kind}, state, false).background;
    };
    // One button and the two backgrounds it must show: before the pointer arrives and while it is
    // over the button.
    struct Case {
        const char* name;
        ButtonKind kind;
        // Also chooses the disabled background: the disabled tile without a label expects the
        // floating colour, the labelled one the secondary colour.
        bool label;
        bool selected;
        bool disabled;
        kui::Hsla resting;
        kui::Hsla hovered;
        bool loading = false;
        // A background the caller's style gives the button.
        std::optional<kui::Hsla> caller_fill = std::nullopt;
    };
    // With an alpha of 0 the expected pixel is simply the window's background.
    const kui::Hsla clear = kui::Hsla{0, 0, 0, 0};
    const kui::Hsla red = kui::Hsla{0, 1, 0.5f, 1};
    // The normal fill at 0.8 opacity, blended with the window's background. The loading row with a
    // red caller's fill expects this same blend, so none of the red may show through.
    auto dimmed = [&](ButtonKind kind) { return fill(kind, ButtonState::normal).opacity(0.8f); };
    const Case cases[] = {
        {"a selected secondary button stays pressed under the pointer", ButtonKind::secondary, true,
         true, false, fill(ButtonKind::secondary, ButtonState::pressed),
         fill(ButtonKind::secondary, ButtonState::pressed)},
        {"a selected tool looks unselected and follows the pointer", ButtonKind::selected_tool,
         false, true, false, fill(ButtonKind::selected_tool, ButtonState::normal),
         fill(ButtonKind::selected_tool, ButtonState::hover)},
        {"a disabled icon tile is on the floating colour", ButtonKind::icon, false, false, true,
         design::design_color("floating"), design::design_color("floating")},
        {"a disabled labelled primary button is on the secondary colour", ButtonKind::primary, true,
         false, true, design::design_color("secondary"), design::design_color("secondary")},
        {"a disabled see-through button stays see-through", ButtonKind::transparent_icon, false,
         false, true, clear, clear},
        {"a loading selected button rests on its dimmed normal colours", ButtonKind::secondary,
         true, true, false, dimmed(ButtonKind::secondary), dimmed(ButtonKind::secondary), true},
        {"a loading button dims over the caller's fill and shows the full hover",
         ButtonKind::primary, true, false, false, dimmed(ButtonKind::primary),
         fill(ButtonKind::primary, ButtonState::hover), true, red},
        {"a caller's fill wins over the normal colours", ButtonKind::primary, true, false, false,
         red, fill(ButtonKind::primary, ButtonState::hover), false, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonWindow w([&] {
            Button button = Button("b")
                                .variant({c.kind, {}})
                                .selected(c.selected)
                                .disabled(c.disabled)
                                .loading(c.loading);
            if (c.label)
                button = std::move(button).label("Save");
            if (c.caller_fill) {
                // The caller's fill goes in through the style, the same way a user of the button
                // would override it.
                kui::StyleRefinement filled;
                filled.bg(*c.caller_fill);
                button = std::move(button).style(std::move(filled));
            }
            return button;
        });
        kui::Window& window = w.t.window(w.handle);
        // A see-through colour lies over the window's own background.
        const kui::Rgba behind = window.capture_frame(w.t.app()).pixel(190, 90);
        // Captures a new frame and compares one pixel with the wanted colour laid over the
        // background. With an alpha of 0.8, a wanted channel of 1 over a background of 0.5 gives 1
        // * 0.8 + 0.5 * 0.2 = 0.9. The three channel differences together must stay under 0.02,
        // about five steps of 1/255.
        auto shows = [&](kui::Hsla want) {
            // Close to the left edge, where the button's fill is not covered by its label.
            const kui::Rgba got = window.capture_frame(w.t.app()).pixel(3, 16);
            const kui::Rgba over = kui::to_rgba(want);
            const float a = want.a;
            const kui::Rgba expected{over.r * a + behind.r * (1 - a),
                                     over.g * a + behind.g * (1 - a),
                                     over.b * a + behind.b * (1 - a), 1};
            return std::abs(got.r - expected.r) + std::abs(got.g - expected.g) +
                       std::abs(got.b - expected.b) <
                   0.02;
        };
        // Checked before the pointer moves, as the hover would change the colour.
        EXPECT_TRUE(shows(c.resting)) << "resting";
        // The pointer goes to the very pixel that is sampled, and the window is drawn again so
        // that the hover is in the next frame.
        w.t.simulate_mouse_move(w.handle, {3, 16});
        w.t.draw(w.handle);
        EXPECT_TRUE(shows(c.hovered)) << "under the pointer";
    }
}

// A focused button wears the kit's focus ring just outside its edge; a disabled one never does.
TEST(Button, AFocusedButtonShowsTheFocusRing) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        ButtonWindow w([&] {
            // The margins leave room for the ring: at the window's corner it would fall outside
            // the window and could not be sampled.
            kui::StyleRefinement placed;
            placed.ml(kui::px(20)).mt(kui::px(20));
            return Button("b").label("Save").disabled(disabled).style(std::move(placed));
        });
        kui::Window& window = w.t.window(w.handle);
        // Asked for in both cases, so that the disabled button has the same chance to show a ring.
        window.focus_next();
        w.t.draw(w.handle);
        const kui::FrameImage frame = window.capture_frame(w.t.app());
        // 2 px outside the button's left edge (x 20) lies the 2 px ring (x 16 and 17).
        const kui::Rgba ring = kui::to_rgba(design::design_color("primary"));
        // The ring's outer column, 20 - 2 - 2 = 16, at 16 px below the button's top edge of 20.
        const kui::Rgba got = frame.pixel(16, 36);
        const bool on =
            std::abs(got.r - ring.r) + std::abs(got.g - ring.g) + std::abs(got.b - ring.b) < 0.1;
        EXPECT_EQ(on, !disabled);
    }
}

// A field-like button keeps its label to one line, cut with an ellipsis inside the field, and
// ends with the chevron of a field that opens a menu; it draws no icon.
TEST(Button, AFieldLikeButtonCutsItsLabelAndEndsWithAChevron) {
    // Far too long for the 180 px field, so it has to be cut.
    const std::string label = "2026-10-11 Monza session with a long name";
    ButtonWindow w([&] {
        kui::StyleRefinement width;
        width.w(kui::px(180));
        return Button("field")
            .label(label)
            .icon(kui::SharedString("icons/plus.svg"))
            .variant({design::ButtonKind::input, {}})
            .style(std::move(width));
    });
    const kui::Scene& scene = w.t.window(w.handle).scene();
    std::vector<std::string> lines;
    // The button is the only source of text in this window, so the number of text primitives is
    // the number of lines its label takes.
    for (const kui::TextPrimitive* line : scene.all<kui::TextPrimitive>())
        lines.push_back(line->line.text());
    ASSERT_EQ(lines.size(), 1u) << "one line";
    EXPECT_TRUE(lines[0].ends_with("\u2026")) << lines[0];
    // The ellipsis takes three bytes in UTF-8, so dropping the last three leaves the text that was
    // kept, and that must be the start of the label.
    EXPECT_TRUE(label.starts_with(lines[0].substr(0, lines[0].size() - 3))) << lines[0];
    std::vector<std::string> icons;
    for (const kui::SvgPrimitive* svg : scene.all<kui::SvgPrimitive>())
        icons.emplace_back(svg->path.view());
    // Comparing the whole list also shows that the plus icon given to the button was not drawn.
    EXPECT_EQ(icons, std::vector<std::string>{"icons/figma-chevron-down.svg"});
    // Only the drawing is cut; the accessible name keeps the full label.
    EXPECT_EQ(Button("field").label(label).accessible_name(), kui::SharedString(label));
}

// The button's node as assistive technology sees it: its role and where it was drawn.
const kui::Window::AccessNode& button_node(ButtonWindow& w) {
    // Accepts links too, because the link variant is announced with that role. The result refers
    // to the window's own list, so callers read or copy what they need before drawing again.
    const auto& nodes = w.t.window(w.handle).access_nodes();
    const auto found = std::find_if(nodes.begin(), nodes.end(), [](const auto& node) {
        return node.info.role == kui::AccessRole::button || node.info.role == kui::AccessRole::link;
    });
    EXPECT_NE(found, nodes.end());
    return *found;
}

// The tile, height and paddings each size and variant give a button, and the glyph its tile
// gives the icon (at the design root size of 14 px).
TEST(Button, EachSizeAndVariantGivesItsTileHeightPaddingAndGlyph) {
    using design::ButtonKind;
    // One button and its expected measures in pixels. Zero or a negative number switches a check
    // off or expects the part to be absent, as noted at each field.
    struct Case {
        const char* name;
        std::function<Button()> make;
        float width;              // 0: not checked (a labelled button's width follows its text)
        float height;             // 0: as tall as its content
        float label_inset;        // from the button's left edge to its label's; < 0 without a label
        float label_inset_right;  // from the label's right edge to the button's; < 0: unchecked
        float glyph;              // 0 without an icon
    };
    // Fixes the height through the caller's style, to see how the tile and the glyph follow it.
    auto fixed_height = [](float px) {
        kui::StyleRefinement style;
        style.h(kui::px(px));
        return style;
    };
    // Some expected values are sums. An icon before a label moves the label to 20 + 26 + 10 = 56:
    // padding, glyph and gap. A field's label starts at 1 + 10 = 11, after border and padding. A
    // height of 24 gives a glyph of 24 * 26 / 32 = 19.5, the share that 26 has of the 32 px tile.
    const Case cases[] = {
        {"a button without label, children or icon is a square tile", [] { return Button("b"); },
         32, 32, -1, -1, 0},
        {"a small icon-only button is the compact tile with the compact glyph",
         [] {
             return Button("b").icon(kui::SharedString("icons/plus.svg")).size(SizeStep::small());
         },
         20, 20, -1, -1, 16},
        {"a tile in pixels is that square", [] { return Button("b").size(SizeStep::px(24)); }, 24,
         24, -1, -1, 0},
        {"a small labelled button has a control's height and the button padding",
         [] {
             return Button("b")
                 .label("Save")
                 .variant({ButtonKind::secondary, {}})
                 .size(SizeStep::small());
         },
         0, 32, 20, 20, 0},
        {"an extra-small labelled button is compact",
         [] {
             return Button("b")
                 .label("Save")
                 .variant({ButtonKind::secondary, {}})
                 .size(SizeStep::xsmall());
         },
         0, 20, 20, 20, 0},
        {"a primary button has the wider padding",
         [] {
             return Button("b").label("Save").variant({ButtonKind::primary, {}});
         },
         0, 32, 32, 32, 0},
        {"the narrow primary button has the usual padding",
         [] {
             return Button("b").label("Save").variant({ButtonKind::primary_alt, {}});
         },
         0, 32, 20, 20, 0},
        {"compact padding is 8 px",
         [] {
             return Button("b").label("Save").variant({ButtonKind::primary, {}}).compact(true);
         },
         0, 32, 8, 8, 0},
        {"the icon and the label are 10 px apart",
         [] {
             return Button("b")
                 .label("Save")
                 .icon(kui::SharedString("icons/plus.svg"))
                 .variant({ButtonKind::secondary, {}});
         },
         0, 32, 20 + 26 + 10, 20, 26},
        {"a fixed 32 px height on an extra-small icon button makes the large glyph",
         [&] {
             return Button("b")
                 .icon(kui::SharedString("icons/plus.svg"))
                 .size(SizeStep::xsmall())
                 .style(fixed_height(32));
         },
         20, 32, -1, -1, 26},
        {"a 24 px height makes the glyph its proportion",
         [&] {
             return Button("b").icon(kui::SharedString("icons/plus.svg")).style(fixed_height(24));
         },
         32, 24, -1, -1, 24.f * 26 / 32},
        {"a field-like button starts its label inside its 1 px border and 10 px padding",
         [] {
             return Button("b").label("Lap").variant({ButtonKind::input, {}});
         },
         0, 32, 11, -1, 16},
        {"a link is as large as its label",
         [] {
             return Button("b").label("Open").variant({ButtonKind::tertiary_styled, {}});
         },
         0, 20, 0, 0, 0},
        {"a bare icon is as large as its glyph",
         [] {
             return Button("b")
                 .icon(kui::SharedString("icons/plus.svg"))
                 .variant({ButtonKind::transparent_icon_alt, {}});
         },
         26, 26, -1, -1, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonWindow w(c.make);
        // The constructor has already drawn once at the default root size, so the window must be
        // drawn again before anything is measured.
        w.t.window(w.handle).set_rem_size(14);
        w.t.draw(w.handle);
        const kui::Bounds bounds = button_node(w).bounds;
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(bounds.size.width, c.width);
        }
        if (c.height > 0) {
            EXPECT_FLOAT_EQ(bounds.size.height, c.height);
        }
        const kui::Scene& scene = w.t.window(w.handle).scene();
        const auto lines = scene.all<kui::TextPrimitive>();
        if (c.label_inset >= 0) {
            ASSERT_EQ(lines.size(), 1u);
            // Measured from the button's edge and not the window's, so it holds wherever the
            // button lies.
            EXPECT_NEAR(lines[0]->origin.x - bounds.origin.x, c.label_inset, 0.01);
            // The label's right edge lies the padding in from the button's, when checked.
            if (c.label_inset_right >= 0) {
                // The text's own measured width enters this sum, and the tolerance is wider than
                // on the left side.
                EXPECT_NEAR(bounds.origin.x + bounds.size.width -
                                (lines[0]->origin.x + lines[0]->line.width()),
                            c.label_inset_right, 0.5);
            }
        }
        const auto glyphs = scene.all<kui::SvgPrimitive>();
        if (c.glyph > 0) {
            // Ends the test before the first glyph is read from an empty list.
            ASSERT_FALSE(glyphs.empty());
            EXPECT_FLOAT_EQ(glyphs[0]->bounds.size.width, c.glyph);
        } else {
            // Zero means that no glyph may be drawn at all, not that its size is left unchecked.
            EXPECT_TRUE(glyphs.empty());
        }
    }
}

// An outlined button's border is 1 px at the 14 px root size and grows with the root size.
TEST(Button, AnOutlineGrowsWithTheRootSize) {
    // The second size shows the scaling: at 18 px the border must be 18 / 14, about 1.286 px.
    for (const float root : {14.f, 18.f}) {
        SCOPED_TRACE(root);
        ButtonWindow w([] { return Button("b").label("Save").outline(true); });
        w.t.window(w.handle).set_rem_size(root);
        w.t.draw(w.handle);
        // Stays empty when no quad has a border, so a missing outline fails the assertion below
        // instead of passing as zero.
        std::optional<kui::Edges<kui::Pixels>> edges;
        // Quads without a top border, such as plain fills, are skipped; if several have one, the
        // last drawn counts.
        for (const kui::QuadPrimitive* quad :
             w.t.window(w.handle).scene().all<kui::QuadPrimitive>())
            if (quad->border_widths.top > 0)
                edges = quad->border_widths;
        ASSERT_TRUE(edges);
        EXPECT_NEAR(edges->top, root / 14, 0.001);
        EXPECT_NEAR(edges->left, root / 14, 0.001);
    }
}

// A link is underlined in its text colour and announced as a link, unless it is disabled or
// selected; it alone shows the pointing hand.
TEST(Button, ALinkIsUnderlinedUnlessDisabledOrSelected) {
    struct Case {
        const char* name;
        bool disabled;
        bool selected;
        bool underlined;
    };
    const Case cases[] = {
        {"an enabled link", false, false, true},
        {"a disabled link", true, false, false},
        {"a selected link", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonWindow w([&] {
            return Button("b")
                .label("Open")
                .variant({design::ButtonKind::tertiary_styled, {}})
                .disabled(c.disabled)
                .selected(c.selected);
        });
        // The link role is expected in each of the three rows; only the underline changes with the
        // state.
        EXPECT_EQ(button_node(w).info.role, kui::AccessRole::link);
        const auto lines = w.t.window(w.handle).scene().all<kui::TextPrimitive>();
        ASSERT_EQ(lines.size(), 1u);
        // The first run is read next, so the line must have at least one; its style stands for the
        // whole label.
        ASSERT_FALSE(lines[0]->line.runs().empty());
        EXPECT_EQ(lines[0]->line.runs()[0].underline, c.underlined);
    }
}

// A press on a disabled button does not reach the row around it; on an enabled one it does.
TEST(Button, APressOnADisabledButtonStaysWithIt) {
    // A row like Host's that counts presses instead of clicks, because a press can reach the row
    // even where the click does not.
    struct PressRow {
        bool disabled = false;
        int* presses = nullptr;
        kui::AnyElement render(kui::Window& window, kui::Context<PressRow>& cx) {
            // As in Host, the handler captures the counter's address and not the view.
            int* count = presses;
            return kui::into_any(
                kui::div()
                    .id("row")
                    .size_full()
                    .on_mouse_down(
                        kui::MouseButton::left,
                        [count](const kui::MouseDownEvent&, kui::Window&, kui::App&) { ++*count; })
                    .child(Button("b").label("Save").disabled(disabled).render(window, cx.app())));
        }
    };
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        kui::TestApp t;
        init(t.app());
        int presses = 0;
        auto handle =
            t.open_window<PressRow>({200, 100}, [&](kui::Window&, kui::Context<PressRow>&) {
                return PressRow{disabled, &presses};
            });
        t.draw(handle);
        // There is no release, so no click can follow and the count comes from the press alone.
        t.simulate_mouse_down(handle, {6, 6});
        EXPECT_EQ(presses, disabled ? 0 : 1);
        EXPECT_FALSE(t.window(handle).focused().has_value()) << "a press does not move focus";
    }
}

// Sets the order of the sources: an accessible label wins over the label, and the label over the
// tooltip. The names are read from the buttons directly, without a window.
TEST(Button, AssistiveTechnologyHearsTheLabelTheTooltipOrTheAccessibleLabel) {
    EXPECT_EQ(Button("a").label("Save").tooltip("Saves").accessible_name(),
              kui::SharedString("Save"));
    EXPECT_EQ(Button("a").tooltip("Close").accessible_name(), kui::SharedString("Close"));
    // With a child element the tooltip no longer serves as the name, so the button reports none.
    EXPECT_EQ(Button("a").tooltip("Close").child(kui::into_any(kui::div())).accessible_name(),
              std::nullopt);
    EXPECT_EQ(Button("a").label("Save").accessible_label("Save the file").accessible_name(),
              kui::SharedString("Save the file"));
}

}  // namespace
}  // namespace orsolt::ui
