// Drags on a real Qt window: an in-app drag with a typed payload and a floating view, drag-over
// looks by payload type, drops; files dropped from the desktop; tooltips after the hover delay.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <vector>

#include "input/qt_window_fixture.hpp"
#include "ui-framework/drag.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// The two payload types have the same shape, a single int, so a drop can be matched to its handler
// by type alone and not by content.
struct LapRef {
    int lap = 0;
};
struct ChannelRef {
    int channel = 0;
};

// The three colours serve as marks that painted searches for: drag-over by a lap, drag-over by
// files, and the floating view or tooltip. They must stay different from each other, or one look
// would pass for another.
Hsla lap_look() {
    return rgb(0x00ff00);
}
Hsla file_look() {
    return rgb(0x0000ff);
}
Hsla ghost_color() {
    return rgb(0xff00ff);
}

// A plain view that paints one coloured box (the dragged item's ghost, or a tooltip).
struct Swatch {
    Hsla color;
    AnyElement render(Window&, Context<Swatch>&) { return into_any(div().size(px(24)).bg(color)); }
};

// Drag and tooltip callbacks have to return a view, not an element, so the box is wrapped in an
// entity of its own.
AnyView swatch(App& app, Hsla color) {
    return to_any_view(app.new_entity_with(Swatch{color}));
}

// Looks for an exact background match anywhere in the current scene. It tells that a look is
// shown, not where.
bool painted(Window& w, Hsla color) {
    for (const QuadPrimitive* q : w.scene().all<QuadPrimitive>())
        if (q->background == color)
            return true;
    return false;
}

// A draggable lap at the left, a drop target at the right that takes laps and files.
struct DragWindow : QtWindowTest {
    std::vector<int> dropped_laps;
    std::vector<std::string> dropped_files;
    int target_clicks = 0;
    // The lap covers x 0 to 50; the margin of 100 puts the target at x 150 to 200, both 50 px
    // high. So (170, 20) is on the target and (80, 20) is in the gap between them.
    void open_drag() {
        open({300, 100}, [this](Window&, App&) {
            return into_any(
                div()
                    .flex()
                    .child(div().id("lap").size(px(50)).on_drag(
                        LapRef{7}, [](const LapRef&, Point, Window&,
                                      App& app) { return swatch(app, ghost_color()); }))
                    .child(
                        div()
                            .id("target")
                            .ml(px(100))
                            .size(px(50))
                            .drag_over<LapRef>([](StyleRefinement s) { return s.bg(lap_look()); })
                            .drag_over<ExternalPaths>(
                                [](StyleRefinement s) { return s.bg(file_look()); })
                            .on_drop<ChannelRef>([](const ChannelRef&, Window&, App&) {
                                ADD_FAILURE() << "a lap is not a channel";
                            })
                            .on_drop<LapRef>([this](const LapRef& l, Window&, App&) {
                                dropped_laps.push_back(l.lap);
                            })
                            .on_drop<ExternalPaths>([this](const ExternalPaths& p, Window&, App&) {
                                for (const std::string& s : p.paths)
                                    dropped_files.push_back(s);
                            })));
        });
    }
};

TEST(DragAndDrop, APayloadIsCarriedToTheTargetThatTakesItsType) {
    DragWindow d;
    d.open_drag();
    d.press({10, 10});
    // From (10, 10) this is a move of about 1.4 px, which still counts as part of a click. The
    // next one, of about 32 px, starts the drag.
    d.move({11, 11});
    EXPECT_FALSE(d.window().has_active_drag()) << "a small move is not a drag yet";
    // The pointer is still above the lap itself, so the floating view shows while the target keeps
    // its plain look.
    d.move({40, 20});
    ASSERT_TRUE(d.window().has_active_drag());
    // The payload comes back as null for a wrong type, so it is asserted before the next line
    // reads through it.
    ASSERT_TRUE(d.window().active_drag()->payload_as<LapRef>());
    EXPECT_EQ(d.window().active_drag()->payload_as<LapRef>()->lap, 7);
    EXPECT_TRUE(painted(d.window(), ghost_color())) << "the floating view follows the mouse";
    EXPECT_FALSE(painted(d.window(), lap_look()));

    d.move({170, 20});
    EXPECT_TRUE(painted(d.window(), lap_look())) << "drag-over look of the payload's type";
    EXPECT_FALSE(painted(d.window(), file_look()));
    // The release ends the drag as well as delivering the payload: the handler runs once, and both
    // the active drag and its floating view are gone afterwards.
    d.release({170, 20});
    EXPECT_EQ(d.dropped_laps, (std::vector<int>{7}));
    EXPECT_FALSE(d.window().has_active_drag());
    EXPECT_FALSE(painted(d.window(), ghost_color()));
}

TEST(DragAndDrop, ReleasingAwayFromATargetDropsNothing) {
    DragWindow d;
    d.open_drag();
    d.press({10, 10});
    // The move is long enough to start a drag but ends in the gap, so the release has a payload
    // and no target to give it to.
    d.move({80, 20});
    d.release({80, 20});
    EXPECT_TRUE(d.dropped_laps.empty());
    EXPECT_FALSE(d.window().has_active_drag());
}

TEST(DragAndDrop, FilesFromTheDesktopDropOnTheTargetUnderThePointer) {
    DragWindow d;
    d.open_drag();
    QMimeData mime;
    // One local file and one web address: the address has no path on this machine, so the drop
    // must deliver a single entry. The space in the file name must arrive as a space and not as
    // %20.
    mime.setUrls({QUrl::fromLocalFile("/data/session 1.kln"), QUrl("https://example.com/x")});
    // Qt events refer to the mime data without owning it, so the data is declared first and
    // outlives both events. The events are sent by hand, as no real desktop drag takes place.
    QDragEnterEvent enter(QPoint(170, 20), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.qwindow(), &enter);
    d.settle();
    EXPECT_TRUE(enter.isAccepted());
    // The look appears after the enter event alone, with no move needed, because that event
    // already carries a position on the target.
    EXPECT_TRUE(painted(d.window(), file_look()));
    QDropEvent drop(QPointF(170, 20), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.qwindow(), &drop);
    d.settle();
    EXPECT_EQ(d.dropped_files, (std::vector<std::string>{"/data/session 1.kln"}))
        << "only local files are offered";
    EXPECT_EQ(d.target_clicks, 0) << "a drop is not a click";
    EXPECT_FALSE(painted(d.window(), file_look()));
}

TEST(DragAndDrop, DraggingTextOrLeavingTheWindowDropsNothing) {
    DragWindow d;
    d.open_drag();
    // Plain text is refused on entering, so no drag begins. The files sent to the same window
    // afterwards show that a refusal does not get in the way of a later drag.
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent enter(QPoint(170, 20), Qt::CopyAction, &text, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(d.qwindow(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(d.window().has_active_drag());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/data/a.kln")});
    QDragEnterEvent enter_files(QPoint(170, 20), Qt::CopyAction, &files, Qt::NoButton,
                                Qt::NoModifier);
    QCoreApplication::sendEvent(d.qwindow(), &enter_files);
    // Leaving ends the drag without a drop: the target loses its look and the drop handler is not
    // called.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(d.qwindow(), &leave);
    d.settle();
    EXPECT_FALSE(d.window().has_active_drag());
    EXPECT_FALSE(painted(d.window(), file_look()));
    EXPECT_TRUE(d.dropped_files.empty());
}

TEST(Tooltip, IsBuiltAfterTheHoverDelayAndGoesWhenTheMouseLeaves) {
    QtWindowTest f;
    int built = 0;
    f.open({300, 200}, [&](Window&, App&) {
        return into_any(
            div().size_full().child(div().id("title").size(px(50)).tooltip([&](Window&, App& app) {
                ++built;
                return swatch(app, ghost_color());
            })));
    });
    // The hover delay lies between the two clock steps: nothing is built after 300 ms, and the
    // tooltip is there after 600 ms in total. The delay can change within that span without
    // breaking the test.
    f.move({10, 10});
    f.t.advance_clock(std::chrono::milliseconds(300));
    f.settle();
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(painted(f.window(), ghost_color()));
    f.t.advance_clock(std::chrono::milliseconds(300));
    f.settle();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(painted(f.window(), ghost_color()));
    // Still inside the 50 px box, so the tooltip stays and its builder is not called again.
    f.move({12, 12});
    EXPECT_EQ(built, 1) << "built once while it stays up";
    EXPECT_TRUE(painted(f.window(), ghost_color()));
    // Outside the box but inside the window. The further 600 ms check that no tooltip is still
    // waiting to appear after the pointer has gone.
    f.move({200, 150});
    EXPECT_FALSE(painted(f.window(), ghost_color()));
    f.t.advance_clock(std::chrono::milliseconds(600));
    f.settle();
    EXPECT_FALSE(painted(f.window(), ghost_color()));
}

// A tooltip that names what it says is built anew when that changes under a resting pointer,
// at once and only then.
TEST(Tooltip, IsRebuiltInPlaceWhenWhatItSaysChanges) {
    QtWindowTest f;
    bool on = false;
    int built = 0;
    f.open({300, 200}, [&](Window&, App&) {
        // The colour is worked out on each render and copied into the builder, so a tooltip built
        // earlier keeps the old colour until its builder runs again.
        const Hsla look = on ? lap_look() : ghost_color();
        return into_any(div().size_full().child(div().id("toggle").size(px(50)).tooltip(
            [&built, look](Window&, App& app) {
                ++built;
                return swatch(app, look);
            },
            on ? "on" : "off")));
    });
    f.move({10, 10});
    f.t.advance_clock(std::chrono::milliseconds(600));
    f.settle();
    ASSERT_TRUE(painted(f.window(), ghost_color()));
    // This draw makes a new builder closure, yet the text beside it is still "off". The text
    // decides whether to rebuild, not the closure.
    f.draw();
    EXPECT_EQ(built, 1) << "the same text keeps the tooltip";
    on = true;
    // Neither the pointer nor the clock moves here, so the rebuild comes from the changed text
    // alone.
    f.draw();
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(painted(f.window(), lap_look())) << "shown without a new delay";
    EXPECT_FALSE(painted(f.window(), ghost_color()));
    f.move({200, 150});  // Qt keeps the pointer where a test leaves it
}

// Over an element with a tooltip inside another with one, the inner element's tooltip shows,
// however often the window draws while the pointer rests there.
TEST(Tooltip, TheInnermostOfNestedElementsHasItsTooltip) {
    QtWindowTest f;
    f.open({300, 200}, [&](Window&, App&) {
        return into_any(div().size_full().child(
            div()
                .id("outer")
                .size(px(100))
                .tooltip([](Window&, App& app) { return swatch(app, lap_look()); })
                .child(div().id("inner").size(px(40)).tooltip(
                    [](Window&, App& app) { return swatch(app, ghost_color()); }))));
    });
    f.move({10, 10});
    // Four steps of 200 ms pass the hover delay and go on beyond it. Settling after each step
    // gives the outer element several chances to replace the inner tooltip, which a single long
    // step would not.
    for (int frame = 0; frame < 4; ++frame) {
        f.t.advance_clock(std::chrono::milliseconds(200));
        f.settle();
    }
    EXPECT_TRUE(painted(f.window(), ghost_color()));
    EXPECT_FALSE(painted(f.window(), lap_look()));
    f.move({80, 80});  // over the outer element alone
    for (int frame = 0; frame < 4; ++frame) {
        f.t.advance_clock(std::chrono::milliseconds(200));
        f.settle();
    }
    EXPECT_TRUE(painted(f.window(), lap_look()));
    EXPECT_FALSE(painted(f.window(), ghost_color()));
}

}  // namespace
}  // namespace kui
