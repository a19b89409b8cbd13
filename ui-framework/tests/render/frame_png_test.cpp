/*
 * Renders small element trees in test windows and compares single pixels of the captured frame
 * with values worked out from the layout. A test wraps its tree in a Frame, opens a window on it,
 * captures the window and checks points with expect_rgb. Tests of cached and async layers capture
 * several times, changing a key that the paint callback reads by reference and calling refresh in
 * between. Others follow a frame into a PNG file and back, or hand the decoder data it must
 * refuse.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_app.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

// A view whose content is a plain callable, so each test can supply its own tree without a view
// type of its own.
struct Frame {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& w, Context<Frame>& cx) { return build(w, cx); }
};

// The tolerance of 0.02 is about 5 steps of 255, enough for rounding in blends: half of 255 stored
// as 128 reads 0.502 and passes as 0.5. Failures do not stop the test, so one run reports each
// wrong channel with its place.
void expect_rgb(const FrameImage& f, int x, int y, float r, float g, float b, const char* what) {
    Rgba p = f.pixel(x, y);
    EXPECT_NEAR(p.r, r, 0.02) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.g, g, 0.02) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.b, b, 0.02) << what << " at " << x << "," << y;
}

// A known frame: a bordered, rounded box with a shadow; a half-transparent box; a clipped child;
// a thick and a thin stroke; a line of text.
AnyElement known_frame(Window&, App&) {
    // With 20 px of padding and 20 px gaps the children start at y = 20 and x = 20, 120, 180, 230
    // and 310; the pixels the test reads follow from these, so a changed width moves the points of
    // all children after it. The 90 px child has flex_none so that it keeps its size and really
    // overflows its 30 px parent.
    return into_any(
        div()
            .size_full()
            .bg(white())
            .p(px(20))
            .gap(px(20))
            .items_start()
            .child(div()
                       .w(px(80))
                       .h(px(60))
                       .bg(rgb(0x0000ff))
                       .border(px(4))
                       .border_color(rgb(0xff0000))
                       .rounded(px(16))
                       .shadow({BoxShadow{black(), {0, 10}, 8, 0}}))
            .child(div().w(px(40)).h(px(40)).bg(rgb(0x00ff00)).opacity(0.5f))
            .child(div().w(px(30)).h(px(30)).overflow_hidden().child(
                div().flex_none().w(px(90)).h(px(90)).bg(rgb(0x000000))))
            .child(
                canvas([](Bounds b, Window& w, App&) {
                    StrokeStyle thick;
                    // Centred on y = 30, so it covers y 27 to 33.
                    thick.width = 6;
                    w.paint_stroke(
                        Path().move_to({b.left(), b.top() + 10}).line_to({b.right(), b.top() + 10}),
                        rgb(0xff00ff), thick);
                    StrokeStyle dashed;
                    dashed.width = 1;
                    dashed.dashes = {4, 4};
                    w.paint_stroke(Path()
                                       .move_to({b.left(), b.top() + 30.5f})
                                       .line_to({b.right(), b.top() + 30.5f}),
                                   rgb(0x000000), dashed);
                })
                    .w(px(60))
                    .h(px(40)))
            .child(div().text_size(px(20)).text_color(black()).child("Lap 12")));
}

}  // namespace

TEST(Render, AKnownFramePaintsTheExpectedPixels) {
    TestApp t;
    WindowOptions options;
    options.size = {400, 140};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{known_frame}));
    });
    // The handle is dereferenced next, so a window that failed to open must end the test here.
    ASSERT_TRUE(h);
    Window& w = *t.app().find_window(*h);
    FrameImage f = w.capture_frame(t.app());
    // The points below are layout positions used directly as pixel positions, which needs one
    // image pixel for each layout pixel.
    ASSERT_EQ(f.width, 400);
    ASSERT_EQ(f.height, 140);
    expect_rgb(f, 60, 50, 0, 0, 1, "box fill");
    expect_rgb(f, 21, 50, 1, 0, 0, "left border");
    expect_rgb(f, 60, 78, 1, 0, 0, "bottom border");
    expect_rgb(f, 20, 20, 1, 1, 1, "rounded-off corner");
    // The box ends at y = 80 and its shadow is moved down by 10, so row 86 is shaded. The blur
    // makes the exact value uncertain, hence only an upper bound.
    EXPECT_LT(f.pixel(60, 86).r, 0.8f) << "shadow below the box";
    // Half of green (0, 1, 0) plus half of white gives (0.5, 1, 0.5).
    expect_rgb(f, 140, 40, 0.5f, 1, 0.5f, "half-transparent green on white");
    expect_rgb(f, 200, 40, 0, 0, 0, "clipped child inside its parent");
    // The child would reach down to y = 110 if it were not clipped; its parent ends at y = 50.
    expect_rgb(f, 200, 70, 1, 1, 1, "clipped child outside its parent");
    expect_rgb(f, 260, 30, 1, 0, 1, "thick stroke");
    // The pattern repeats every 8 px from x = 230: pixel 241 lies in the dash from 238 to 242,
    // pixel 245 in the gap from 242 to 246.
    expect_rgb(f, 241, 50, 0, 0, 0, "first dash");
    expect_rgb(f, 245, 50, 1, 1, 1, "first gap");
    // The text: some dark pixels in its box, and white above it.
    int dark = 0;
    // The comparison adds 1 for each dark pixel. Forty of the 2,100 scanned is a low bar, so the
    // test does not depend on the exact glyph shapes.
    for (int y = 20; y < 50; ++y)
        for (int x = 330; x < 400; ++x)
            dark += f.pixel(x, y).r < 0.3f;
    EXPECT_GT(dark, 40);
    expect_rgb(f, 340, 5, 1, 1, 1, "above the text");

    // A folder of its own, so runs in parallel never write one file.
    std::string pattern = (std::filesystem::temp_directory_path() / "kui-frame-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own buffer, and pattern holds
    // the real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr)
        << "no temporary folder at " << pattern << ": " << std::strerror(errno);
    auto path = std::filesystem::path(pattern) / "frame.png";
    ASSERT_TRUE(w.save_png(path.string(), t.app()));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Decoding the bytes again shows that the file is a whole, readable image and not merely that
    // something was written.
    auto decoded = decode_image(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->width, 400);
    std::filesystem::remove_all(pattern);
}

TEST(Render, SavingIntoAMissingFolderFailsCleanly) {
    TestApp t;
    WindowOptions options;
    options.size = {10, 10};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(
            app.new_entity_with(Frame{[](Window&, App&) { return into_any(div()); }}));
    });
    auto r = t.app().find_window(*h)->save_png("/nonexistent-folder/frame.png", t.app());
    ASSERT_FALSE(r);
    // A substring is enough: the message must name the path, and may add a reason around it.
    EXPECT_NE(r.error().message.find("cannot write /nonexistent-folder/frame.png"),
              std::string::npos);
}

TEST(Render, CachedLayersAreReusedWhileTheirKeyHolds) {
    TestApp t;
    WindowOptions options;
    options.size = {100, 100};
    int rasterised = 0;
    std::uint64_t key = 1;
    auto h = t.app().open_window(options, [&](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[&](Window&, App&) {
            return into_any(canvas([&](Bounds b, Window& w, App&) {
                                // The callback runs only when no image is held for the key, so
                                // rasterised counts real drawing and not frames.
                                w.paint_layer(key, b, [&] {
                                    ++rasterised;
                                    w.fill(b, rgb(0xff0000));
                                });
                            }).size_full());
        }}));
    });
    Window& w = *t.app().find_window(*h);
    FrameImage first = w.capture_frame(t.app());
    expect_rgb(first, 50, 50, 1, 0, 0, "layer");
    // Asks for a new frame, so the canvas paints again; the count staying at 1 then means the
    // layer was reused.
    w.refresh();
    FrameImage second = w.capture_frame(t.app());
    expect_rgb(second, 50, 50, 1, 0, 0, "cached layer");
    EXPECT_EQ(rasterised, 1);
    // The content is still the same red; the key alone decides that the layer is drawn again.
    key = 2;
    w.refresh();
    (void)w.capture_frame(t.app());
    EXPECT_EQ(rasterised, 2);
}

TEST(Render, ThinPlotLinesAreAntialiasedAndClipped) {
    TestApp t;
    WindowOptions options;
    options.size = {200, 100};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[](Window&, App&) {
            return into_any(div().size_full().bg(white()).child(
                div().w(px(100)).h(px(100)).overflow_hidden().child(
                    canvas([](Bounds, Window& w, App&) {
                        StrokeStyle thin;
                        thin.width = 1;
                        // A level line at y = 20.5 through 2,000 points (most in one column
                        // each), and a rising line that leaves the clip at x = 100.
                        std::vector<Point> level, rising;
                        // 2,000 points over 200 px put about ten in each pixel column. However
                        // many share a column, the line must stay one row high and fully black.
                        for (int i = 0; i < 2000; ++i)
                            level.push_back({200.f * i / 1999, 20.5f});
                        // Falls from y = 90 to y = 40 on screen values, crossing the clip's edge
                        // at y = 65.
                        for (int i = 0; i <= 200; ++i)
                            rising.push_back({float(i), 90 - i * 0.25f});
                        w.paint_stroke(Path::polyline(level), black(), thin);
                        w.paint_stroke(Path::polyline(rising), black(), thin);
                    }).size_full())));
        }}));
    });
    FrameImage f = t.app().find_window(*h)->capture_frame(t.app());
    expect_rgb(f, 50, 20, 0, 0, 0, "level line centred on a pixel row");
    expect_rgb(f, 50, 18, 1, 1, 1, "above the level line");
    expect_rgb(f, 150, 20, 1, 1, 1, "level line outside the clip");
    Rgba on_rise = f.pixel(40, 79);  // y = 90 - 40.5 * 0.25 = 79.9, in pixel row 79
    EXPECT_LT(on_rise.r, 0.5f);
    // y = 87.4 at x = 10.5: the line's pixel of height spreads over rows 86 and 87.
    Rgba shared_a = f.pixel(10, 86), shared_b = f.pixel(10, 87);
    // The line spans about y 86.9 to 87.9 here, so row 86 takes roughly an eighth of the ink and
    // reads near 0.87, while row 87 reads near 0.13.
    EXPECT_LT(shared_a.r, 0.9f);
    EXPECT_LT(shared_b.r, 0.9f);
    // Two white rows less one pixel of ink sum to about 1; a line drawn too thick would darken
    // both and fall below the bound.
    EXPECT_GT(shared_a.r + shared_b.r, 0.6f) << "one pixel of ink shared by two rows";
}

TEST(Render, OpacityAppliesToAGroupAsOneLayer) {
    TestApp t;
    WindowOptions options;
    options.size = {100, 50};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[](Window&, App&) {
            // Two overlapping boxes in a half-transparent parent: where they overlap only the
            // top one shows, at half strength, as if the group were one picture.
            return into_any(div().size_full().bg(white()).child(
                div()
                    .w(px(60))
                    .h(px(40))
                    .opacity(0.5f)
                    .relative_position()
                    .child(div().absolute().left(px(0)).top(px(0)).w(px(40)).h(px(40)).bg(
                        rgb(0xff0000)))
                    .child(div().absolute().left(px(20)).top(px(0)).w(px(40)).h(px(40)).bg(
                        rgb(0x0000ff)))));
        }}));
    });
    FrameImage f = t.app().find_window(*h)->capture_frame(t.app());
    expect_rgb(f, 10, 20, 1, 0.5f, 0.5f, "red alone");
    // Fading each box by itself would let the red through: red at half over white is (1, 0.5,
    // 0.5), and blue at half over that is (0.5, 0.25, 0.75). Fading the finished group gives (0.5,
    // 0.5, 1).
    expect_rgb(f, 30, 20, 0.5f, 0.5f, 1, "overlap shows only the top box");
    expect_rgb(f, 50, 20, 0.5f, 0.5f, 1, "blue alone");
    expect_rgb(f, 80, 20, 1, 1, 1, "outside");
}

namespace {

// Two pixels wide, four high: black rows above and below two rows of red beside blue
// (premultiplied and opaque).
std::shared_ptr<const ImageData> red_beside_blue_between_black() {
    auto image = std::make_shared<ImageData>();
    image->width = 2;
    image->height = 4;
    const std::vector<std::uint8_t> black_row = {0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<std::uint8_t> red_blue_row = {255, 0, 0, 255, 0, 0, 255, 255};
    // Rows are appended from top to bottom, four bytes a pixel, which gives the 2 x 4 x 4 = 32
    // bytes the width and height promise.
    for (const auto* row : {&black_row, &red_blue_row, &red_blue_row, &black_row})
        image->rgba.insert(image->rgba.end(), row->begin(), row->end());
    return image;
}

}  // namespace

TEST(Render, AnImageCoversItsBoxCentredClippedAndFaded) {
    TestApp t;
    WindowOptions options;
    options.size = {100, 50};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[](Window&, App&) {
            // A 2 x 4 image in a 40 x 20 box: scaled to 40 x 80 and centred, so the box shows
            // its middle quarter, all red beside blue; the black rows lie outside, clipped.
            return into_any(div().size_full().bg(white()).pl(px(30)).pt(px(10)).child(
                img(red_beside_blue_between_black())
                    .object_fit_cover()
                    .w(px(40))
                    .h(px(20))
                    .opacity(0.5f)));
        }}));
    });
    FrameImage f = t.app().find_window(*h)->capture_frame(t.app());
    // The box spans y 10 to 30. An image stretched to fit would show its black rows at y 10 to 15
    // and 25 to 30, so rows 11 and 28 tell covering from stretching. Columns 33 and 67 keep away
    // from x = 50, where scaling may mix the two colours.
    for (const int y : {11, 20, 28}) {
        expect_rgb(f, 33, y, 1, 0.5f, 0.5f, "red at half strength");
        expect_rgb(f, 67, y, 0.5f, 0.5f, 1, "blue at half strength");
    }
    // Scaled, the image spans y -20 to 60 with its coloured rows from 0 to 40, so this point and
    // the one below the box would be coloured without the clip.
    expect_rgb(f, 33, 5, 1, 1, 1, "above the box");
    expect_rgb(f, 67, 35, 1, 1, 1, "below the box");
    expect_rgb(f, 80, 20, 1, 1, 1, "right of the box");
}

TEST(Render, ImageDecodingRefusesJunkAndHugeHeaders) {
    TestApp t;
    const std::uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    auto bad = decode_image(junk);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "the image could not be decoded");
    // A PNG whose header claims 100,000 x 100,000 pixels, with an empty data chunk behind it.
    const std::uint8_t huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,    13,
                                 'I',  'H', 'D', 'R', 0,    1,    0x86, 0xa0, 0,    1, 0x86, 0xa0,
                                 8,    6,   0,   0,   0,    0xa8, 0x52, 0x0b, 0xc8, 0, 0,    0,
                                 0,    'I', 'D', 'A', 'T',  0x35, 0xaf, 0x06, 0x1e};
    auto too_big = decode_image(huge);
    ASSERT_FALSE(too_big);
    // A message other than the one for junk shows that the claimed size was the reason. At four
    // bytes a pixel such an image would need 40 GB.
    EXPECT_EQ(too_big.error().message, "the image is too large");
}

TEST(Render, WiderAndSteepPolylinesCoverTheirWidth) {
    TestApp t;
    WindowOptions options;
    options.size = {100, 100};
    auto h = t.app().open_window(options, [](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[](Window&, App&) {
            return into_any(div().size_full().bg(white()).child(
                canvas([](Bounds, Window& w, App&) {
                    StrokeStyle two;
                    two.width = 2;
                    // The middle point lies on the straight line, so the stroke has a joint that
                    // must leave no trace. Two pixels centred on y = 20 cover rows 19 and 20
                    // fully.
                    w.paint_stroke(Path().move_to({0, 20}).line_to({50, 20}).line_to({100, 20}),
                                   black(), two);
                    StrokeStyle one;
                    one.width = 1;
                    // Steep: one pixel wide, straddling columns 59 and 60 at x = 60.
                    w.paint_stroke(Path().move_to({60, 40}).line_to({60, 90}), black(), one);
                }).size_full()));
        }}));
    });
    FrameImage f = t.app().find_window(*h)->capture_frame(t.app());
    expect_rgb(f, 30, 19, 0, 0, 0, "upper row of a 2 px line");
    expect_rgb(f, 30, 20, 0, 0, 0, "lower row of a 2 px line");
    expect_rgb(f, 30, 18, 1, 1, 1, "above it");
    expect_rgb(f, 30, 21, 1, 1, 1, "below it");
    // The line covers x 59.5 to 60.5, so each column is half covered and black over white reads
    // 0.5.
    expect_rgb(f, 59, 60, 0.5f, 0.5f, 0.5f, "left half of a vertical line between pixels");
    expect_rgb(f, 60, 60, 0.5f, 0.5f, 0.5f, "right half");
}

TEST(Render, AsyncLayersShowTheLastImageUntilTheNewOneIsReady) {
    TestApp t;
    WindowOptions options;
    options.size = {100, 100};
    std::uint64_t key = 1;
    Hsla colour = rgb(0xff0000);
    auto h = t.app().open_window(options, [&](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[&](Window&, App&) {
            return into_any(div().size_full().bg(white()).child(
                canvas([&](Bounds b, Window& w, App&) {
                    // The first number stays 7 while the key changes; that is what ties the new
                    // content to the image already shown in its place.
                    w.paint_layer_async(7, key, b, [&] { w.fill(b, colour); });
                }).size_full()));
        }}));
    });
    Window& w = *t.app().find_window(*h);
    FrameImage first = w.capture_frame(t.app());
    expect_rgb(first, 50, 50, 1, 1, 1, "nothing yet: the layer is being painted");
    // Lets the layer's background work finish and its result reach the window.
    t.run_until_parked();
    // The arriving image must ask for a frame by itself, as the test has not called refresh.
    EXPECT_TRUE(w.needs_draw());
    expect_rgb(w.capture_frame(t.app()), 50, 50, 1, 0, 0, "the finished layer");
    // Key and colour change together: a new colour under the old key would leave the held image in
    // use.
    key = 2;
    colour = rgb(0x0000ff);
    w.refresh();
    expect_rgb(w.capture_frame(t.app()), 50, 50, 1, 0, 0,
               "the last image while the new one is painted");
    t.run_until_parked();
    expect_rgb(w.capture_frame(t.app()), 50, 50, 0, 0, 1, "the new layer");
}

TEST(Render, ATurnedImageTurnsClockwiseAboutItsPivot) {
    // A 40 x 20 image, red on the left half and blue on the right, drawn at (40, 50).
    auto image = std::make_shared<ImageData>(
        ImageData{.width = 40, .height = 20, .rgba = {}, .owner = nullptr});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool left = x < 20;
            image->rgba.insert(image->rgba.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0,
                                                   static_cast<std::uint8_t>(left ? 0 : 255), 255});
        }
    TestApp t;
    WindowOptions options;
    options.size = {120, 120};
    auto h = t.app().open_window(options, [&](Window&, App& app) {
        return to_any_view(app.new_entity_with(Frame{[&](Window&, App&) {
            return into_any(div().size_full().bg(white()).child(
                canvas([&](Bounds, Window& w, App&) {
                    // The pivot is the image's centre, so after the turn it covers x 50 to 70 and
                    // y 40 to 80.
                    w.paint_turned_image(image, Bounds{{40, 50}, {40, 20}}, 90.0F, {60, 60});
                }).size_full()));
        }}));
    });
    ASSERT_TRUE(h);
    FrameImage f = t.app().find_window(*h)->capture_frame(t.app());
    // A quarter turn clockwise about the image's centre: its left half now lies above, its right
    // half below, and where it lay unturned is white.
    expect_rgb(f, 60, 45, 1, 0, 0, "the left half, turned up");
    // A turn the other way would put red here and blue above, so the pair of points fixes the
    // direction; both lie outside the unturned image, which spans y 50 to 70.
    expect_rgb(f, 60, 75, 0, 0, 1, "the right half, turned down");
    expect_rgb(f, 45, 60, 1, 1, 1, "beside the turned image");
}
