#include <gtest/gtest.h>

#include "elements/support.hpp"

using namespace kui;
using kui::testing::open;

namespace {

// A custom element: a measured leaf that reports its phases and paints a bar.
class Gauge final : public Element {
  public:
    Gauge(float value, std::vector<std::string>* log) : value_(value), log_(log) {}
    std::optional<ElementId> element_id() const override { return ElementId("gauge"); }
    LayoutId request_layout(Window& window, App&) override {
        log_->push_back("layout");
        Style style;
        style.flex_grow = 1;
        return window.request_measured_layout(
            style, [](SizeOf<std::optional<Pixels>> known, SizeOf<AvailableSpace>) {
                return Size{known.width.value_or(50), 8};
            });
    }
    void prepaint(Bounds bounds, Window& window, App&) override {
        std::string path;
        for (const ElementId& id : window.current_global_id().path)
            path += (path.empty() ? "" : "/") + id.to_string();
        log_->push_back("prepaint " + path);
        hitbox_ = window.insert_hitbox(bounds);
    }
    void paint(Bounds bounds, Window& window, App&) override {
        log_->push_back("paint");
        Bounds bar = bounds;
        bar.size.width *= value_;
        window.fill(bar, window.is_hovered(hitbox_) ? rgb(0xff0000) : rgb(0x0000ff));
    }

  private:
    float value_;
    std::vector<std::string>* log_;
    Hitbox hitbox_;
};

// A component: a value consumed by its render when the frame lays it out.
struct Labelled {
    SharedString label;
    float value;
    std::vector<std::string>* log;
    AnyElement render(Window&, App&) && {
        return into_any(div().id(label).flex().w(px(200)).child(Gauge(value, log)));
    }
};

}  // namespace

TEST(CustomElements, RunTheirPhasesInOrderUnderTheirIds) {
    TestApp t;
    std::vector<std::string> log;
    auto h = open(t, {300, 100}, [&](Window&, App&) {
        return into_any(div().id("panel").child(Labelled{"speed", 0.25f, &log}));
    });
    t.draw(h);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "layout");
    EXPECT_EQ(log[1].substr(0, 9), "prepaint ");
    EXPECT_NE(log[1].find("panel/speed/gauge"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "paint");
    auto quads = t.window(h).scene().all<QuadPrimitive>();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1]->bounds, (Bounds{{0, 0}, {50, 8}}));  // a quarter of the 200 px it grew to
    EXPECT_EQ(*quads[1]->background, rgb(0x0000ff));
    t.simulate_mouse_move(h, {150, 4});  // over the gauge, beyond its bar
    EXPECT_EQ(*t.window(h).scene().all<QuadPrimitive>()[1]->background, rgb(0xff0000));
}

// A builder with nothing to show hands back an empty element; wherever it lands it takes no
// space (not even a gap) and paints nothing.
TEST(CustomElements, AnEmptyElementTakesNoSpaceAndPaintsNothing) {
    TestApp t;
    auto h = open(t, {300, 100}, [&](Window&, App&) {
        return into_any(div()
                            .flex()
                            .gap(px(10))
                            .child(AnyElement())
                            .child(div().w(px(20)).h(px(20)).bg(rgb(0x00ff00)))
                            .child(AnyElement()));
    });
    t.draw(h);
    auto quads = t.window(h).scene().all<QuadPrimitive>();
    ASSERT_EQ(quads.size(), 2u);  // the window's background, then the one real child
    EXPECT_EQ(quads[1]->bounds, (Bounds{{0, 0}, {20, 20}}));
    // Laid out on its own (as overlays and list rows are), it is simply nothing.
    AnyElement empty;
    App::UpdateScope scope(t.app());
    EXPECT_EQ(empty.layout_as_root({AvailableSpace::definite(100), AvailableSpace::definite(100)},
                                   t.window(h), t.app()),
              (Size{0, 0}));
}

namespace {

// A leaf that notes the inherited text style in each phase, as a leaf that shapes text does.
class StyleProbe final : public Element {
  public:
    explicit StyleProbe(std::vector<std::pair<Hsla, Pixels>>* seen) : seen_(seen) {}
    LayoutId request_layout(Window& window, App&) override {
        note(window);
        Style style;
        style.size = {Length(px(10)), Length(px(10))};
        return window.request_layout(style, {});
    }
    void prepaint(Bounds, Window& window, App&) override { note(window); }
    void paint(Bounds, Window& window, App&) override { note(window); }

  private:
    void note(Window& window) {
        const TextStyle& s = window.text_style();
        seen_->emplace_back(s.color, s.font_size_px(window.rem_size()));
    }
    std::vector<std::pair<Hsla, Pixels>>* seen_;
};

}  // namespace

// Layout, prepaint and paint all see the text style of the containers around the leaf, plain
// and inside a scrolled container alike.
TEST(CustomElements, EveryPhaseInheritsTheTextStyleOfTheContainers) {
    for (bool scrolled : {false, true}) {
        TestApp t;
        std::vector<std::pair<Hsla, Pixels>> seen;
        auto h = open(t, {300, 100}, [&](Window&, App&) {
            auto inner = div().id("inner").text_size(px(20)).child(StyleProbe(&seen));
            if (scrolled)
                inner.overflow_y_scroll().h(px(5));
            return into_any(div().text_color(rgb(0xff0000)).child(std::move(inner)));
        });
        t.draw(h);
        ASSERT_EQ(seen.size(), 3u) << "scrolled " << scrolled;
        for (std::size_t phase = 0; phase < seen.size(); ++phase) {
            EXPECT_EQ(seen[phase].first, rgb(0xff0000))
                << "phase " << phase << " scrolled " << scrolled;
            EXPECT_EQ(seen[phase].second, 20.f) << "phase " << phase << " scrolled " << scrolled;
        }
    }
}
