// The closed event-type field: "All types", up to two removable tags and a count, in a window.

#include "kelvanor-desk/events/event_type_selection.hpp"

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace kelvanor::desk {
namespace {

// The number n goes into the key, so types with the same label still count as different ones.
ChosenEventType type_of(std::uint64_t n, std::string label) {
    return {EventTypeKey{{1, n, 3}}, kui::SharedString(std::move(label))};
}

// Plays the owner of the selection: it holds the chosen types, draws them and hands the drawn tags
// a callback that takes a type out of its own list.
struct Field {
    std::vector<ChosenEventType> chosen;
    kui::AnyElement render(kui::Window& w, kui::Context<Field>& cx) {
        // The callback holds a weak handle, so the drawn elements do not keep the field alive.
        auto weak = cx.weak_entity();
        RemoveEventType remove = [weak](const EventTypeKey& key, kui::Window&, kui::App& app) {
            // Stays false when the update below does not run or finds no such key, so the caller
            // learns whether a type was really taken out.
            bool removed = false;
            (void)app.update(weak, [&](Field& f, kui::Context<Field>& c) {
                const auto found = std::find_if(f.chosen.begin(), f.chosen.end(),
                                                [&](const auto& c) { return c.key == key; });
                removed = found != f.chosen.end();
                if (removed)
                    f.chosen.erase(found);
                // The field is drawn again after a real removal; an unknown key causes no redraw.
                if (removed)
                    c.notify();
            });
            return removed;
        };
        return kui::into_any(kui::div()
                                 .p(kui::px(10))
                                 .w(kui::px(400))
                                 .child(render_event_type_selection(chosen, remove, w, cx)));
    }
};

// Opens a window with one Field and measures its tags in the captured picture. open has to be
// called before the other members are used, since it sets handle and field.
struct FieldWindow {
    kui::TestApp t;
    kui::WindowHandle handle;
    std::optional<kui::Entity<Field>> field;
    void open(std::vector<ChosenEventType> chosen) {
        // The kit is set up before the window is opened, because opening it builds the view.
        orsolt::ui::init(t.app());
        handle = t.open_window<Field>({420, 60}, [&](kui::Window&, kui::Context<Field>&) {
            return Field{std::move(chosen)};
        });
        field = *t.window(handle).root().downcast<Field>();
        // The kit's sizes are drawn at its 14 px root size.
        t.window(handle).set_rem_size(14);
        t.draw(handle);
    }
    // The horizontal runs of the tag colour just below the tags' top edge, above their text: one
    // per tag, with its width.
    std::vector<std::pair<int, int>> tag_runs() {
        // Draws first, so that the captured picture shows the present selection.
        t.draw(handle);
        kui::FrameImage f = t.window(handle).capture_frame(t.app());
        kui::Rgba tag = kui::to_rgba(orsolt::ui::design::design_color("selected"));
        std::vector<std::pair<int, int>> runs;
        // The field begins 10 px down because of its padding, so row 12 crosses the tags 2 px
        // below that edge.
        int y = 12;
        bool in = false;
        for (int x = 0; x < f.width; ++x) {
            kui::Rgba p = f.pixel(x, y);
            // Channels may differ by just under 0.02, which leaves room for colours rounded in the
            // captured picture.
            bool match = std::abs(p.r - tag.r) < 0.02 && std::abs(p.g - tag.g) < 0.02 &&
                         std::abs(p.b - tag.b) < 0.02;
            // A run opens where a matching pixel follows one that does not match, and then counts
            // its pixels: matches from x = 14 to 43 give the pair 14, 30.
            if (match && !in)
                runs.push_back({x, 0});
            if (match)
                ++runs.back().second;
            in = match;
        }
        return runs;
    }
};

TEST(EventTypeSelection, ShowsAtMostTwoTagsWhateverTheSelectionSize) {
    struct Case {
        std::size_t chosen;
        std::size_t tags;
    };
    // Three and ten types both give two tags: beyond the limit the number of tags no longer grows.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{10, 2}}) {
        std::vector<ChosenEventType> chosen;
        for (std::size_t i = 0; i < c.chosen; ++i)
            chosen.push_back(type_of(i, "Brake"));
        FieldWindow w;
        w.open(chosen);
        EXPECT_EQ(w.tag_runs().size(), c.tags) << c.chosen;
    }
}

TEST(EventTypeSelection, ALongTypeNameStaysInsideItsTag) {
    FieldWindow w;
    w.open({type_of(1, "A very long event type name that never ends at all")});
    // Set before tag_runs draws again, so that the measured frame and the screenshot can use the
    // kit's assets.
    w.t.app().set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    auto runs = w.tag_runs();
    ASSERT_EQ(runs.size(), 1u);
    // The name is far longer than this width, so the tag has to limit it and not grow with it.
    EXPECT_LE(runs[0].second, 110);
    EXPECT_TRUE(
        testing::save_screenshot(w.t.window(w.handle), w.t.app(), "event_type_selection.png"));
}

// Only a tag's close button removes its type; a click on the type's name is left to the field
// around it (which opens the menu).
TEST(EventTypeSelection, ATagsCloseButtonRemovesItsTypeAndItsNameDoesNot) {
    FieldWindow w;
    w.open({type_of(1, "Brake"), type_of(2, "Lift"), type_of(3, "Shift")});
    auto runs = w.tag_runs();
    ASSERT_EQ(runs.size(), 2u);
    // The pointer moves to the point before the press, as a real one would, and the closing draw
    // gives later checks a fresh scene.
    const auto click = [&](kui::Point at) {
        w.t.simulate_mouse_move(w.handle, at);
        w.t.simulate_mouse_down(w.handle, at);
        w.t.simulate_mouse_up(w.handle, at);
        w.t.draw(w.handle);
    };
    click({static_cast<float>(runs[0].first + 4), 20});  // on the first tag's name
    EXPECT_EQ(w.t.app().read(*w.field).chosen.size(), 3u);
    // Keeps the first close icon the scene yields; the checks below confirm that it belongs to the
    // first tag.
    std::optional<kui::Bounds> close;
    for (const kui::SvgPrimitive* icon : w.t.window(w.handle).scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/figma-close.svg" && !close)
            close = icon->bounds;
    ASSERT_TRUE(close.has_value());
    EXPECT_LT(close->right(), static_cast<float>(runs[0].first + runs[0].second) + 0.5F)
        << "the first tag's button lies inside it";
    click(close->center());
    const auto& left = w.t.app().read(*w.field).chosen;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].label.view(), "Lift");
    // With Brake gone, Lift and Shift both fit within the limit of two tags.
    EXPECT_EQ(w.tag_runs().size(), 2u);
}

}  // namespace
}  // namespace kelvanor::desk
