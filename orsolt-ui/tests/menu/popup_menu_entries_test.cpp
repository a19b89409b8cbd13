// What a popup menu's entries and settings draw and do: check marks in the icon column or at
// the row's end, danger and external-link entries, custom rows, the flat frame, the scrollable
// height, and entries that carry an action with its key binding.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/menu/context_menu.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

#include "support/test_app.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

// An action with no data of its own, so handlers tell it apart by type alone. The menu entries
// carry it directly; only the shortcut test also binds it to a key.
struct SaveLap : kui::ActionOf<SaveLap> {
    static constexpr std::string_view action_name = "test::SaveLap";
};

// A root view that passes each render on to a stored function, so the whole tree is built again at
// every draw. Whatever that function captures by reference has to outlive the window.
struct EntriesHost {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<EntriesHost>& cx) { return build(w, cx); }
};

// A menu drawn at the window's top left, as its builder fills it.
struct DrawnMenu {
    // Has to stay declared before app: members are initialised in declaration order, and app is
    // taken from t.
    kui::TestApp t;
    kui::App& app = t.app();
    kui::WindowHandle handle;
    // The builder is copied into both closures because the view goes on using it after this
    // constructor returns. It runs on a new PopupMenu at each render, so it must give the same
    // menu every time and keep no count of its own calls.
    explicit DrawnMenu(std::function<PopupMenu(PopupMenu)> fill, kui::Size size = {400, 300}) {
        init(app);
        handle = t.open_window<EntriesHost>(size, [fill](kui::Window&, kui::Context<EntriesHost>&) {
            return EntriesHost{[fill](kui::Window& w, kui::App& a) {
                return kui::into_any(fill(PopupMenu(7)).render(w, a));
            }};
        });
        // Without this first draw the look-ups below would have no menu to find in the scene.
        t.draw(handle);
    }
    const kui::Scene& scene() { return t.window(handle).scene(); }
    // Matches the whole text of a line, not a part of it, and returns the first match or null. The
    // result points at the scene's own primitive, so read what you need from it before the window
    // draws again.
    const kui::TextPrimitive* text(std::string_view wanted) {
        for (const kui::TextPrimitive* line : scene().all<kui::TextPrimitive>())
            if (line->line.text() == wanted)
                return line;
        return nullptr;
    }
    // Gives every drawn icon with exactly this path, and an empty list if there is none, so a test
    // can check the count as well as the place.
    std::vector<const kui::SvgPrimitive*> icons(std::string_view path) {
        std::vector<const kui::SvgPrimitive*> found;
        for (const kui::SvgPrimitive* svg : scene().all<kui::SvgPrimitive>())
            if (std::string_view(svg->path) == path)
                found.push_back(svg);
        return found;
    }
};

// Only "Speed" passes true as its first flag, so exactly one check is expected in either layout,
// and "Throttle" shows how an unchecked row lines up.
PopupMenu checked_menu(PopupMenu m, bool check_on_right) {
    m.check_on_right = check_on_right;
    return std::move(m).item("Speed", true, false).item("Throttle", false, false);
}

TEST(PopupMenuEntries, ACheckSitsInTheIconColumnOrAtTheRowsEnd) {
    DrawnMenu leading([](PopupMenu m) { return checked_menu(std::move(m), false); });
    auto checks = leading.icons("icons/check.svg");
    ASSERT_EQ(checks.size(), 1u);
    const kui::TextPrimitive* speed = leading.text("Speed");
    const kui::TextPrimitive* throttle = leading.text("Throttle");
    ASSERT_TRUE(speed && throttle);
    EXPECT_LT(checks[0]->bounds.right(), speed->origin.x) << "the check before the label";
    EXPECT_NEAR(speed->origin.x, throttle->origin.x, 0.5F) << "an empty cell keeps labels aligned";

    DrawnMenu right([](PopupMenu m) { return checked_menu(std::move(m), true); });
    // The first menu lives on in its own app and window, so its label can still be compared below.
    // Both menus sit at the top left of windows of equal size, which makes their x positions
    // comparable.
    checks = right.icons("icons/check.svg");
    ASSERT_EQ(checks.size(), 1u);
    speed = right.text("Speed");
    ASSERT_TRUE(speed);
    EXPECT_GT(checks[0]->bounds.left(), speed->origin.x + speed->line.width());
    EXPECT_LT(speed->origin.x, leading.text("Speed")->origin.x) << "no icon column";
}

TEST(PopupMenuEntries, DangerLinksAndCustomRowsDrawWhatTheyCarry) {
    int custom_clicks = 0;
    // Works in two steps: the outer call fixes the link icon setting, and the closure it returns
    // is the builder DrawnMenu runs. The counter is held by reference and is declared before both
    // menus, so it outlives them.
    auto fill = [&custom_clicks](bool link_icons) {
        return [&custom_clicks, link_icons](PopupMenu m) {
            m.link_icons = link_icons;
            m = std::move(m).item("Remove Page", false, false).item("Help", false, false);
            // The indexes follow the order of the item calls above: 0 is "Remove Page" and 1 is
            // "Help". An entry put in front of them would shift both.
            m.items()[0].danger = true;
            m.items()[1].external_link = true;
            PopupMenuItem custom;
            custom.kind = PopupMenuItem::Kind::element_item;
            // The entry holds a function that makes the row's element, not the element itself, so
            // the content can be made anew for another draw.
            custom.render = std::make_shared<const PopupMenuRowRender>(
                [](kui::Window&, kui::App&) { return kui::into_any(kui::text("Custom row")); });
            // on_click takes the entry by value and hands it back with the handler, so its result
            // has to be assigned.
            custom = PopupMenuItem::on_click(std::move(custom),
                                             [&custom_clicks](const kui::ClickEvent&, kui::Window&,
                                                              kui::App&) { ++custom_clicks; });
            m.items().push_back(std::move(custom));
            return m;
        };
    };
    DrawnMenu shown(fill(true));
    const kui::TextPrimitive* remove = shown.text("Remove Page");
    ASSERT_TRUE(remove);
    ASSERT_FALSE(remove->line.runs().empty());
    const kui::Rgba drawn = kui::to_rgba(remove->line.runs().front().color);
    const kui::Rgba danger = kui::to_rgba(design::design_color("danger"));
    // A tolerance of 0.02 is about 5 steps of 255. Blue is not compared.
    EXPECT_NEAR(drawn.r, danger.r, 0.02);
    EXPECT_NEAR(drawn.g, danger.g, 0.02);
    const auto links = shown.icons("icons/external-link.svg");
    ASSERT_EQ(links.size(), 1u);
    const kui::TextPrimitive* help = shown.text("Help");
    ASSERT_TRUE(help);
    EXPECT_GT(links[0]->bounds.left(), help->origin.x + help->line.width());
    const kui::TextPrimitive* custom = shown.text("Custom row");
    ASSERT_TRUE(custom);
    // A point 2 px into the label and half a line down, so the click lands on the custom content.
    // It is worked out before any event is sent, while the text primitive is still current.
    const kui::Point at{custom->origin.x + 2, custom->origin.y + custom->line_height / 2};
    shown.t.simulate_mouse_move(shown.handle, at);
    shown.t.simulate_mouse_down(shown.handle, at);
    shown.t.simulate_mouse_up(shown.handle, at);
    EXPECT_EQ(custom_clicks, 1);

    // "Help" is still marked as an external link here; only the menu's own setting differs, so
    // that setting alone must remove the icon.
    DrawnMenu hidden(fill(false));
    EXPECT_TRUE(hidden.icons("icons/external-link.svg").empty());
}

// The box of the menu's surface: the quad filled with the given colour.
std::optional<kui::Bounds> surface_box(const kui::Scene& scene, kui::Hsla fill) {
    // The first match in scene order wins, so the colour asked for must not fill an earlier quad.
    for (const kui::QuadPrimitive* quad : scene.all<kui::QuadPrimitive>()) {
        // The background may be unset and has to be tested before it is dereferenced below.
        if (!quad->background)
            continue;
        const kui::Rgba a = kui::to_rgba(*quad->background);
        const kui::Rgba b = kui::to_rgba(fill);
        // Alpha is left out of the match. The tolerance of 0.01 is about 2.5 steps of 255 in each
        // channel.
        if (std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01)
            return quad->bounds;
    }
    return std::nullopt;
}

TEST(PopupMenuEntries, AFlatFrameHasNoShadowAndAScrollableMenuKeepsToItsHeight) {
    auto long_menu = [](bool flat, bool scrollable) {
        return [flat, scrollable](PopupMenu m) {
            m.flat_frame = flat;
            m.scrollable = scrollable;
            // Enough rows to run well past the height limit; a list shorter than the limit would
            // not show it.
            for (int i = 0; i < 40; ++i)
                m = std::move(m).item(kui::SharedString("Lap " + std::to_string(i)), false, false);
            return m;
        };
    };
    // Tall enough that half the height, 600 px, is more than 450 px, so at a 14 px root the fixed
    // limit decides. In a window 600 px high, half the height would give 300 px and decide
    // instead.
    const kui::Size window{400, 1200};
    DrawnMenu floating(long_menu(false, false), window);
    EXPECT_FALSE(floating.scene().all<kui::ShadowPrimitive>().empty());
    const auto whole = surface_box(floating.scene(), design::design_color("app"));
    ASSERT_TRUE(whole);

    DrawnMenu flat(long_menu(true, true), window);
    EXPECT_TRUE(flat.scene().all<kui::ShadowPrimitive>().empty());
    // The flat frame's surface is looked up by another colour token than the floating one's above,
    // "floating" instead of "app".
    const auto capped = surface_box(flat.scene(), design::design_color("floating"));
    ASSERT_TRUE(capped);
    // The rows' list takes the smaller of 450 px (at the 14 px root) and half the window's
    // height, within the frame's border.
    const float rem = flat.t.window(flat.handle).rem_size();
    // With a 14 px root this is min(450, 600) = 450. The border is added twice below, for the top
    // and the bottom edge.
    const float cap = std::min(450.F / 14 * rem, window.height / 2);
    const float border = design::design_geometry("border") * rem;
    EXPECT_NEAR(capped->size.height, cap + 2 * border, 1.F);
    // With a limit of 450 px the full menu must pass 550 px, which 40 rows do from about 14 px
    // each.
    EXPECT_GT(whole->size.height, cap + 100) << "an unscrollable menu is not capped so";
}

TEST(PopupMenuEntries, AnActionEntryShowsItsShortcutAndGoesToTheActionContext) {
    kui::TestApp t;
    kui::App& app = t.app();
    init(app);
    // The binding holds only inside the "Editor" key context, so the hint can be found only if the
    // menu looks the key up from the action context.
    app.bind_keys({kui::key_binding("ctrl-s", SaveLap{}, "Editor")});
    kui::FocusHandle editor;
    int saved = 0;
    const kui::WindowHandle handle =
        t.open_window<EntriesHost>({400, 300}, [&](kui::Window&, kui::Context<EntriesHost>&) {
            // This closure is kept by the view and runs again at each draw. Its references reach
            // the test's locals, which last until the test ends.
            return EntriesHost{[&](kui::Window&, kui::App&) {
                auto target = kui::div();
                // A 60 px square at the window's top left, so the presses at (10, 10) land on it.
                target.id("editor").key_context("Editor").size(kui::px(60)).track_focus(editor);
                target.on_action<SaveLap>(
                    [&saved](const SaveLap&, kui::Window&, kui::App&) { ++saved; });
                return kui::into_any(kui::div().size_full().child(context_menu(
                    kui::into_any(std::move(target)), [&](PopupMenu m, kui::Window&, kui::App&) {
                        m.action_context = editor;
                        m = std::move(m).item("Save Lap", false, false);
                        m.items()[0].action = std::make_shared<const SaveLap>();
                        return m;
                    })));
            }};
        });
    t.draw(handle);
    (void)app.update_window(handle, [](kui::Window& win, kui::App&) {
        win.dispatch_mouse_down({kui::MouseButton::right, {10, 10}, {}, 1});
    });
    t.draw(handle);
    t.draw(handle);
    bool hint = false;
    for (const kui::TextPrimitive* line : t.window(handle).scene().all<kui::TextPrimitive>())
        hint = hint || line->line.text() == "Ctrl+S";
    EXPECT_TRUE(hint) << "the shortcut in the action context's key context";
    // Moves to the menu's only entry, which enter then chooses.
    t.simulate_keystroke(handle, "down");
    t.simulate_keystroke(handle, "enter");
    t.run_until_parked();
    t.draw(handle);
    EXPECT_EQ(saved, 1);
    // Nothing in the test has focused the editor, so the focus can only have come from the menu's
    // action context.
    EXPECT_TRUE(editor.is_focused(t.window(handle)));
    bool still_open = false;
    for (const kui::TextPrimitive* line : t.window(handle).scene().all<kui::TextPrimitive>())
        still_open = still_open || line->line.text() == "Save Lap";
    EXPECT_FALSE(still_open);

    // Escape closes the menu with the focus on the action context too.
    t.window(handle).blur();
    (void)app.update_window(handle, [](kui::Window& win, kui::App&) {
        // The focus was cleared just before this press; otherwise the editor would still hold it
        // from the first half and the last check would prove nothing.
        win.dispatch_mouse_down({kui::MouseButton::right, {10, 10}, {}, 1});
    });
    t.draw(handle);
    t.draw(handle);
    EXPECT_FALSE(editor.is_focused(t.window(handle)));
    t.simulate_keystroke(handle, "escape");
    t.draw(handle);
    EXPECT_TRUE(editor.is_focused(t.window(handle)));
}

// Without an action context, a chosen action goes to what held the focus as it was chosen, the
// menu, and so to the views around the menu; not to the element that held the focus before the
// menu opened, which gets it back when the menu closes.
TEST(PopupMenuEntries, AnActionGoesWhereTheFocusWasWhenItWasChosen) {
    kui::TestApp t;
    kui::App& app = t.app();
    init(app);
    kui::FocusHandle elsewhere;
    std::vector<std::string> heard;
    // Makes a handler that records its name. The name is copied because the parameter ends with
    // this call, while the list is shared by reference.
    const auto hear = [&heard](std::string who) {
        return [&heard, who](const SaveLap&, kui::Window&, kui::App&) { heard.push_back(who); };
    };
    const kui::WindowHandle handle =
        t.open_window<EntriesHost>({400, 300}, [&](kui::Window&, kui::Context<EntriesHost>&) {
            return EntriesHost{[&](kui::Window&, kui::App&) {
                // A sibling of the panel, not an ancestor of the menu, so an action sent up from
                // the menu does not pass through it.
                auto field = kui::div();
                field.id("field").size(kui::px(40)).track_focus(elsewhere);
                field.on_action<SaveLap>(hear("field"));
                auto panel = kui::div();
                // The panel tracks no focus itself; it hears the action only because the menu is
                // opened from inside it.
                panel.key_context("Panel").on_action<SaveLap>(hear("panel"));
                panel.child(context_menu(kui::into_any(kui::div().id("target").size(kui::px(60))),
                                         [](PopupMenu m, kui::Window&, kui::App&) {
                                             m = std::move(m).item("Save Lap", false, false);
                                             m.items()[0].action =
                                                 std::make_shared<const SaveLap>();
                                             return m;
                                         }));
                return kui::into_any(
                    kui::div().flex().child(std::move(field)).child(std::move(panel)));
            }};
        });
    t.draw(handle);
    elsewhere.focus(t.window(handle));
    t.draw(handle);
    (void)app.update_window(handle, [](kui::Window& win, kui::App&) {
        // The field takes up x from 0 to 40 and the target from 40 to 100, so a press at x = 60
        // falls 20 px inside the target.
        win.dispatch_mouse_down({kui::MouseButton::right, {60, 10}, {}, 1});
    });
    t.draw(handle);
    t.draw(handle);
    t.simulate_keystroke(handle, "down");
    t.simulate_keystroke(handle, "enter");
    t.run_until_parked();
    t.draw(handle);
    // Comparing the whole list also rules out a second delivery and one to the field.
    EXPECT_EQ(heard, (std::vector<std::string>{"panel"}));
    EXPECT_TRUE(elsewhere.is_focused(t.window(handle))) << "the focus came back";
}

}  // namespace
}  // namespace orsolt::ui
