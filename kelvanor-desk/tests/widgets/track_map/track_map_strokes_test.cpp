// The lines of a track map in lap colours as its panel paints them: flat ends and bevelled
// corners, cut into short runs that meet halfway along a segment (so every corner keeps its join
// and nothing is painted twice), what lies wholly outside the panel left out, points closer
// than one device pixel dropped, and samples without a position passed over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using Points = std::vector<kui::Point>;

const kui::Size window_size{300, 200};
const kui::Bounds panel_bounds{{0, 0}, window_size};

// Paints panel 0 of a frame as the map does, in `style`.
struct LapColoursPanel {
    std::shared_ptr<widgets::TrackMapFrame> frame;
    widgets::MapPaintStyle style;
    kui::AnyElement render(kui::Window&, kui::Context<LapColoursPanel>&) {
        return kui::into_any(kui::div().size_full().child(
            widgets::map_panel_canvas(frame, 0, std::nullopt, style).size_full()));
    }
};

struct Stroke {
    Points points;
    kui::Hsla colour;
    kui::StrokeStyle style;
};

void collect_strokes(const kui::Scene& scene, std::vector<Stroke>& out) {
    for (const kui::Primitive& item : scene.items()) {
        if (const auto* path = std::get_if<kui::PathPrimitive>(&item); path && path->stroke) {
            Stroke stroke{.points = {}, .colour = path->color, .style = *path->stroke};
            for (const kui::PathCommand& c : path->path.commands()) {
                EXPECT_EQ(c.kind == kui::PathCommand::Kind::move_to, stroke.points.empty())
                    << "one stroke is one polyline";
                stroke.points.push_back(c.p);
            }
            out.push_back(std::move(stroke));
        } else if (const auto* layer = std::get_if<kui::LayerPrimitive>(&item);
                   layer && layer->content) {
            collect_strokes(*layer->content, out);
        }
    }
}

bool near(kui::Point a, kui::Point b) {
    return std::abs(a.x - b.x) < 1e-3F && std::abs(a.y - b.y) < 1e-3F;
}

// A sample of a drawn lap: where it lies on screen (none: no position), and whether the
// recording has a gap before it.
struct Sample {
    std::optional<kui::Point> at;
    bool breaks = false;
};

wr::PersistedTrackMapWidget lap_colours_map() {
    wr::PersistedTrackMapWidget saved;
    saved.color_mode = wr::TrackMapColorMode::lap_colors;
    return saved;
}

// The lap drawn through the `samples` (placed in the world where the panel's transform shows
// them), painted as the map `saved` paints it at `scale` device pixels per pixel: its strokes,
// in the order they are painted.
std::vector<Stroke> painted_samples(const std::vector<Sample>& samples,
                                    const wr::PersistedTrackMapWidget& saved, float scale = 1.0F) {
    kui::TestApp test_app;
    auto frame = std::make_shared<widgets::TrackMapFrame>();
    frame->viewport.fit_to_track = false;
    const widgets::MapTransform transform = frame->viewport.cell_transform(panel_bounds);
    auto path = std::make_shared<widgets::LapPath>();
    for (const Sample& sample : samples) {
        path->positions.push_back(static_cast<double>(path->positions.size()));
        path->points.push_back(sample.at ? std::optional(transform.to_map(*sample.at))
                                         : std::nullopt);
        path->breaks.push_back(sample.breaks);
    }
    widgets::TrackMapLap lap{};
    lap.lap.identity = 1;
    lap.path = path;
    lap.colour = kui::Hsla{0.0F, 1.0F, 0.5F, 1.0F};
    frame->laps = {lap};
    frame->panels.resize(1);
    const widgets::MapPaintStyle style = widgets::map_paint_style(saved, 14.0F, 1);
    const kui::WindowHandle handle = test_app.open_window<LapColoursPanel>(
        window_size, [&](kui::Window&, kui::Context<LapColoursPanel>&) {
            return LapColoursPanel{frame, style};
        });
    test_app.window(handle).set_scale_factor(scale);
    test_app.draw(handle);
    EXPECT_EQ(frame->panels[0].bounds, panel_bounds);
    std::vector<Stroke> strokes;
    collect_strokes(test_app.window(handle).scene(), strokes);
    return strokes;
}

// The same for a lap with a position at every sample, in lap colours.
std::vector<Stroke> painted_lap(const Points& on_screen, float scale = 1.0F) {
    std::vector<Sample> samples;
    for (const kui::Point p : on_screen)
        samples.push_back({.at = p, .breaks = false});
    return painted_samples(samples, lap_colours_map(), scale);
}

// The strokes of one line (one colour and width, painted one after another) joined again into
// its unbroken pieces: a run that begins where the last one ended, halfway along a segment, goes
// on with it.
std::vector<std::vector<Points>> lines_of(const std::vector<Stroke>& strokes) {
    std::vector<std::vector<Points>> lines;
    const Stroke* last = nullptr;
    for (const Stroke& stroke : strokes) {
        if (last == nullptr || !(last->colour == stroke.colour) ||
            last->style.width != stroke.style.width) {
            lines.emplace_back();
        }
        std::vector<Points>& pieces = lines.back();
        const Points& run = stroke.points;
        if (!pieces.empty() && pieces.back().size() >= 2 && run.size() >= 2 &&
            near(pieces.back().back(), run.front())) {
            Points& piece = pieces.back();
            const kui::Point before = piece[piece.size() - 2];
            const kui::Point half{(before.x + run[1].x) / 2.0F, (before.y + run[1].y) / 2.0F};
            EXPECT_TRUE(near(run.front(), half)) << "runs meet halfway along a segment";
            piece.pop_back();
            piece.insert(piece.end(), run.begin() + 1, run.end());
        } else {
            pieces.push_back(run);
        }
        last = &stroke;
    }
    return lines;
}

bool same_points(const Points& a, const Points& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return false;
    return true;
}

// A long zigzag that leaves the panel on the right and comes back: the line is two pieces,
// each with the segment that crosses the edge, and the stretch outside between them is left out.
// Every stroke is cut in runs of at most 64 points with flat ends and bevelled corners, and the
// runs put together give the zigzag's own points again: no corner falls on a run's end.
TEST(TrackMapStrokes, ALineLeavingThePanelIsTwoPiecesOfShortRunsWithFlatEndsAndBevels) {
    Points out;
    Points back;
    for (int i = 0; i < 130; ++i)
        out.push_back({20.0F + 2.0F * static_cast<float>(i), i % 2 == 0 ? 90.0F : 110.0F});
    const Points outside = {{320, 100}, {340, 100}, {360, 100}};
    for (int i = 0; i < 100; ++i)
        back.push_back({290.0F - 2.5F * static_cast<float>(i), i % 2 == 0 ? 130.0F : 150.0F});
    Points whole = out;
    whole.insert(whole.end(), outside.begin(), outside.end());
    whole.insert(whole.end(), back.begin(), back.end());

    const std::vector<Stroke> strokes = painted_lap(whole);
    ASSERT_FALSE(strokes.empty());
    for (const Stroke& stroke : strokes) {
        EXPECT_EQ(stroke.style.cap, kui::LineCap::butt);
        EXPECT_EQ(stroke.style.join, kui::LineJoin::bevel);
        EXPECT_LE(stroke.points.size(), 64U);
        EXPECT_GE(stroke.points.size(), 2U);
    }
    Points first = out;
    first.push_back(outside[0]);
    Points second = {outside[2]};
    second.insert(second.end(), back.begin(), back.end());
    const auto lines = lines_of(strokes);
    EXPECT_EQ(lines.size(), 3U) << "the underlay, the band and the line";
    for (const auto& pieces : lines) {
        ASSERT_EQ(pieces.size(), 2U);
        EXPECT_TRUE(same_points(pieces[0], first));
        EXPECT_TRUE(same_points(pieces[1], second));
    }
}

// A point closer than one device pixel to the last one kept is dropped: half a pixel is a
// device pixel on a screen of scale 2, and 0.9 px is less than one on a screen of scale 1.
TEST(TrackMapStrokes, PointsCloserThanOneDevicePixelAreDropped) {
    struct Case {
        const char* name;
        float scale;
        kui::Point step;
        std::size_t drawn;  // of 40 points
    };
    const Case cases[] = {
        {"0.6 px at scale 2", 2.0F, {0.6F, 0.0F}, 40},
        {"0.9 px at scale 1", 1.0F, {0.9F, 0.0F}, 20},
        {"0.6 px up and across at scale 1", 1.0F, {0.6F, -0.6F}, 20},
        {"1.05 px at scale 1", 1.0F, {0.0F, 1.05F}, 40},
    };
    for (const Case& c : cases) {
        Points line;
        for (int i = 0; i < 40; ++i)
            line.push_back({100.0F + c.step.x * static_cast<float>(i),
                            80.0F + c.step.y * static_cast<float>(i)});
        const auto lines = lines_of(painted_lap(line, c.scale));
        ASSERT_FALSE(lines.empty()) << c.name;
        ASSERT_EQ(lines.back().size(), 1U) << c.name;
        EXPECT_EQ(lines.back().front().size(), c.drawn) << c.name;
    }
}

// Samples without a position (a GPS dropout) are passed over by a lap's band: the line goes
// straight on to the next sample that has one, and only a gap in the recording ends it. A
// nested lap's ribbon has no place along the track there, and ends.
TEST(TrackMapStrokes, ALapsBandBridgesSamplesWithoutAPositionAndBreaksOnlyAtAGap) {
    wr::PersistedTrackMapWidget nested;
    nested.color_mode = wr::TrackMapColorMode::channel;
    nested.channel_layout = wr::TrackMapChannelLayout::nested;
    const kui::Point a{40, 100}, b{80, 100}, c{160, 100}, d{200, 100};
    const std::vector<Sample> dropout = {{a}, {b}, {}, {}, {c}, {d}};
    const std::vector<Sample> dropout_then_gap = {{a}, {b}, {}, {.at = c, .breaks = true}, {d}};
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        wr::PersistedTrackMapWidget saved;
        std::vector<Points> pieces;  // of every line painted
    };
    const Case cases[] = {
        {"band over a dropout", dropout, lap_colours_map(), {{a, b, c, d}}},
        {"band over a dropout and a gap", dropout_then_gap, lap_colours_map(), {{a, b}, {c, d}}},
        {"nested ribbon over a dropout", dropout, nested, {{a, b}, {c, d}}},
    };
    for (const Case& c : cases) {
        const auto lines = lines_of(painted_samples(c.samples, c.saved));
        ASSERT_FALSE(lines.empty()) << c.name;
        for (const auto& pieces : lines) {
            ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                EXPECT_TRUE(same_points(pieces[i], c.pieces[i])) << c.name << ", piece " << i;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
