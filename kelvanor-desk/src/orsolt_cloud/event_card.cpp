/*
 * Draws the card of a current event and works out its texts. The card is built in layers, from
 * back to front: the circuit picture with a shade over it, the track outline at the right, then
 * the texts. The first two are left out when the event lacks the data for them. The dates and the
 * day counter start from the event's RFC 3339 texts, and the current time is passed in, so the
 * counter depends on its arguments alone. The picture's shade and the outline are painted in
 * callbacks that run after the card has been built, so what they need must outlive the call.
 */
#include "kelvanor-desk/orsolt_cloud/event_card.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

constexpr float card_height_px = 176;
// Width of the strip at the card's right edge that the outline is fitted into; its height is the
// card's.
constexpr float outline_width_px = 300;
// A day as the counter understands it: a fixed 24 hours, whatever the calendar or a clock change
// says.
constexpr std::int64_t seconds_per_day = 86'400;
// The outline's margin and line width, in root sizes (22 px and 2.5 px at 14 px).
constexpr float outline_margin_rems = 1.5714285F;
// Given in root sizes, like the margin, so both grow with the window's text size.
constexpr float outline_line_rems = 0.17857143F;
// Multiplied with the alpha of the theme's foreground colour, not put in its place.
constexpr float outline_alpha = 0.14F;
constexpr float picture_opacity = 0.58F;
// The shade's alpha at the card's left and right edges, as shares of the app colour's own.
constexpr float shade_left_alpha = 0.96F;
constexpr float shade_right_alpha = 0.30F;
// Steps across the shade, each one pixel of the image. It must be at least 2, as the position
// along the shade is divided by one less than this.
constexpr int shade_steps = 256;
constexpr int organization_name_weight = 500;

// The calendar day in the computer's own time zone: an instant at 23:30 UTC already falls on the
// next day at UTC+2. localtime_r fills the caller's struct, while plain localtime would share a
// static one.
std::tm local_day(std::chrono::system_clock::time_point instant) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// strftime in the C locale, which gives the English month names.
std::string formatted(const std::tm& day, const char* format) {
    // Ample for the formats used here, whose longest results are a day, a short month and a year.
    // A longer format must still fit in 64 bytes with its closing zero.
    char text[64];
    std::strftime(text, sizeof text, format, &day);
    return text;
}

// The first outline among the track definitions' that projects.
std::optional<std::vector<PreviewPoint>> first_outline(const CurrentEventDetail& detail) {
    // An outline that can't be projected is passed over, so one unusable track definition doesn't
    // cost the card its outline.
    for (const std::vector<OutlinePoint>& outline : detail.track_outlines) {
        if (auto projected = project_track_outline_preview(outline))
            return projected;
    }
    return std::nullopt;
}

// Centred, scaled alike on both axes, north up, inside a margin.
void paint_outline(const std::vector<PreviewPoint>& points, kui::Bounds b, kui::Window& window) {
    // There must be at least one point, as minmax may not be called on an empty range. With a
    // projection it returns whole points, not coordinates, which is why the lines below read
    // max_x.x and max_y.y.
    const auto [min_x, max_x] = std::ranges::minmax(points, {}, &PreviewPoint::x);
    const auto [min_y, max_y] = std::ranges::minmax(points, {}, &PreviewPoint::y);
    const float epsilon = std::numeric_limits<float>::epsilon();
    // A track running exactly along one axis has no extent on the other. The tiny lower bound
    // keeps the division for the scale from dividing by zero.
    const float dx = std::max(std::abs(max_x.x - min_x.x), epsilon);
    const float dy = std::max(std::abs(max_y.y - min_y.y), epsilon);
    const float rem = window.rem_size();
    const float margin = outline_margin_rems * rem;
    // A strip narrower than its two margins would give a negative size and turn the outline over;
    // one pixel is the least.
    const float aw = std::max(b.size.width - 2 * margin, 1.F);
    const float ah = std::max(b.size.height - 2 * margin, 1.F);
    // The smaller ratio fits both ways. In a strip of 300 by 176 with a root size of 14, the
    // margin is 22 and the room 256 by 132. An outline 2 wide and 1 high has the ratios 128 and
    // 132, so it is scaled by 128 and drawn 256 by 128.
    const float scale = std::min(aw / dx, ah / dy);
    // The middle of the bounding box, not the mean of the points, so a stretch with many close
    // points doesn't pull the drawing aside.
    const float cx = (max_x.x + min_x.x) / 2;
    const float cy = (max_y.y + min_y.y) / 2;
    std::vector<kui::Point> screen;
    screen.reserve(points.size());
    for (const PreviewPoint& p : points) {
        // The vertical offset is subtracted because screen coordinates grow downwards while north
        // is the larger y.
        screen.push_back({b.origin.x + b.size.width / 2 + (p.x - cx) * scale,
                          b.origin.y + b.size.height / 2 - (p.y - cy) * scale});
    }
    const kui::Hsla colour = design::design_color("foreground");
    window.paint_stroke(kui::Path::polyline(screen), colour.with_alpha(colour.a * outline_alpha),
                        kui::StrokeStyle{.width = outline_line_rems * rem,
                                         .cap = kui::LineCap::butt,
                                         .join = kui::LineJoin::miter,
                                         .dashes = {},
                                         .dash_offset = 0});
}

// The shade over the picture, from the left edge to the right, as a one-row image that the painter
// stretches smoothly across the card (premultiplied like every image).
std::shared_ptr<const kui::ImageData> picture_shade(kui::Hsla app) {
    const kui::Rgba colour = kui::to_rgba(app);
    auto shade = std::make_shared<kui::ImageData>();
    shade->width = shade_steps;
    shade->height = 1;
    // Four bytes for each step: red, green, blue and alpha.
    shade->rgba.reserve(static_cast<std::size_t>(shade_steps) * 4);
    for (int step = 0; step < shade_steps; ++step) {
        // Divided by one less than the number of steps, so the first pixel is exactly 0 and the
        // last exactly 1, and both edges get their full values.
        const float along = static_cast<float>(step) / (shade_steps - 1);
        // A straight line between the two edge alphas, scaled by the colour's own. With an opaque
        // colour the left edge has 0.96, stored as 245.
        const float alpha =
            colour.a * (shade_left_alpha + (shade_right_alpha - shade_left_alpha) * along);
        // The colours are multiplied by alpha here, before rounding: a red of 0.5 at alpha 0.96
        // becomes 0.48 and is stored as 122. Plain colours would come out too bright where the
        // shade is thin.
        for (const float channel : {colour.r * alpha, colour.g * alpha, colour.b * alpha, alpha})
            shade->rgba.push_back(static_cast<std::uint8_t>(std::lround(channel * 255)));
    }
    return shade;
}

// The circuit picture filling the card, faded, under the shade that keeps the texts readable.
void add_circuit_picture(kui::Div& card, const std::string& asset_path) {
    // Must be called before the other children are added, as later children are drawn over earlier
    // ones. The picture goes in first and the shade second for the same reason.
    card.child(kui::img(kui::SharedString(asset_path))
                   .object_fit_cover()
                   .absolute()
                   .inset(kui::Length(kui::px(0)))
                   .size_full()
                   .opacity(picture_opacity));
    card.child(kui::div()
                   .absolute()
                   .inset(kui::Length(kui::px(0)))
                   .child(kui::canvas([](kui::Bounds b, kui::Window& w, kui::App&) {
                              // The shade is made when the card is painted, so it takes the app
                              // colour in force at that moment. This also means a new image for
                              // each paint.
                              w.paint_image(picture_shade(design::design_color("app")), b);
                          }).size_full()));
}

// One line of text, cut with an ellipsis if it doesn't fit, while the accessibility label holds it
// whole. Without a colour name none is set, and the text takes its parent's.
kui::AnyElement text_in(std::string text, design::TypeRole role, const char* colour = nullptr) {
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    if (colour)
        box.text_color(design::design_color(colour));
    design::apply_type_spec(std::move(box), role);
    // The text is moved here, which is possible because the label above was given its own copy
    // first.
    return kui::into_any(std::move(box).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
        kui::text(kui::SharedString(std::move(text)))));
}

// One fact of the event beside its icon, both in the row's muted colour.
kui::AnyElement fact(kui::SharedString icon, std::string text) {
    // Sets no colour on the icon or the text: both depend on the row they are put in.
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(kui::px(4))
                             .child(orsolt::ui::Icon(kui::SharedString(icon)))
                             .child(text_in(std::move(text), design::TypeRole::T1)));
}

// The organising team: its avatar (its logo once it has arrived) and its name.
kui::AnyElement organization_row(const CurrentEventDetail& detail) {
    auto name = kui::div()
                    .role(kui::AccessRole::label)
                    .aria_label(kui::SharedString(detail.organization_name))
                    .text_color(design::design_color("support"));
    design::apply_type_spec(std::move(name), design::TypeRole::L2);
    // The weight follows the type role, so it holds even if the role brings one of its own. The
    // zero minimum width lets a long name shrink beside the avatar and end in an ellipsis instead
    // of pushing the row wider.
    name.font_weight(organization_name_weight)
        .min_w(kui::px(0))
        .whitespace_nowrap()
        .text_ellipsis()
        .overflow_hidden()
        .child(kui::text(kui::SharedString(detail.organization_name)));
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::px(8))
            .child(render_option_avatar(CloudAvatar{.text = detail.organization_name,
                                                    .image_url = detail.organization_logo_url}))
            .child(std::move(name)));
}

std::string dates_with_zone(const CurrentEventDetail& detail) {
    std::string text = format_event_dates(detail.starts_at, detail.ends_at.value_or(""));
    // The event's own zone goes before the track's, and with neither the dates stand without
    // brackets. The reference names one of the two members, so nothing is copied.
    const std::optional<std::string>& zone =
        detail.timezone ? detail.timezone : detail.track_timezone;
    if (zone)
        text += " (" + *zone + ")";
    return text;
}

}  // namespace

// Shortens the range by leaving out what both ends share: one day alone, "3–5 May", or "30 May–2
// Jun", with the year once at the end. A range across New Year gives the year at both ends.
std::string format_event_dates(const std::string& starts_at, const std::string& ends_at) {
    const auto start = parse_rfc3339(starts_at);
    const auto end = parse_rfc3339(ends_at);
    // If either end can't be read, both go through the general timestamp format, so that the two
    // halves look alike.
    if (!start || !end)
        return format_cloud_timestamp(starts_at) + " to " + format_cloud_timestamp(ends_at);
    const std::tm first = local_day(*start);
    const std::tm last = local_day(*end);
    const std::string last_text = formatted(last, "%-d %b %Y");
    // The tests run from the narrowest match to the widest, and the order matters: two times on
    // one day also share month and year. The month is compared together with its year, so May of
    // one year and May of the next are not merged.
    if (formatted(first, "%Y-%m-%d") == formatted(last, "%Y-%m-%d"))
        return formatted(first, "%-d %b %Y");
    if (formatted(first, "%Y-%m") == formatted(last, "%Y-%m"))
        return formatted(first, "%-d") + "\u2013" + last_text;
    if (formatted(first, "%Y") == formatted(last, "%Y"))
        return formatted(first, "%-d %b") + "\u2013" + last_text;
    return formatted(first, "%-d %b %Y") + "\u2013" + last_text;
}

// Counts in steps of 24 hours from the start, not by midnights: an event that began at 09:00 is
// still on day 1 at 08:00 the next morning. An unreadable start or end gives no counter.
std::optional<EventDayCounter> event_day_counter(const std::string& starts_at,
                                                 const std::string& ends_at,
                                                 std::chrono::system_clock::time_point now) {
    const auto start = parse_rfc3339(starts_at);
    const auto end = parse_rfc3339(ends_at);
    if (!start || !end)
        return std::nullopt;
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    // An end before the start counts as a length of zero, which makes a one-day event.
    const std::int64_t total =
        std::max<std::int64_t>(duration_cast<seconds>(*end - *start).count(), 0);
    // Before the start the elapsed time is held at zero, so the counter shows day 1.
    const std::int64_t elapsed =
        std::max<std::int64_t>(duration_cast<seconds>(now - *start).count(), 0);
    // A start at 09:00 and an end at 17:00 two days later are 56 hours apart: two full days, plus
    // one, makes 3. Thirty hours after the start, one full day has passed, which gives day 2.
    const std::int64_t days = total / seconds_per_day + 1;
    // Capped at the last day, so an event that is over stays at "Day 3 of 3" instead of counting
    // on.
    return EventDayCounter{.day = std::min(elapsed / seconds_per_day + 1, days), .days = days};
}

// The trailing element, if given, is moved into the name row, after the link. The event is read
// during this call only; what the paint callback needs later is moved into shared storage.
kui::AnyElement render_event_card(const CachedCurrentEvent& event,
                                  std::optional<kui::AnyElement> trailing,
                                  std::chrono::system_clock::time_point now) {
    const CurrentEventDetail& detail = event.detail;
    // Its relative position is what the absolute layers are placed against, and hiding the
    // overflow cuts the picture to the card. The fixed height gives those layers a definite size
    // to fill.
    auto card = kui::div()
                    .id(kui::SharedString("cloud-event-card"))
                    .relative_position()
                    .w_full()
                    .h(kui::px(card_height_px))
                    .flex_none()
                    .rounded(kui::px(8))
                    .border_1()
                    .border_color(design::design_color("border"))
                    .bg(design::design_color("panel"))
                    .overflow_hidden();
    if (detail.track_picture)
        add_circuit_picture(card, *detail.track_picture);
    if (auto outline = first_outline(detail)) {
        // The callback outlives this function, so it owns the points through a shared pointer.
        // Copies of the callback then share one vector, and const keeps them from changing it.
        auto points = std::make_shared<const std::vector<PreviewPoint>>(std::move(*outline));
        card.child(kui::div()
                       .absolute()
                       .top(kui::px(0))
                       .right(kui::px(0))
                       .bottom(kui::px(0))
                       .w(kui::px(outline_width_px))
                       .child(kui::canvas([points](kui::Bounds b, kui::Window& w, kui::App&) {
                                  paint_outline(*points, b, w);
                              }).size_full()));
    }
    auto name_row = kui::div().flex().flex_row().items_center().gap(kui::px(12));
    // The heading is not clipped to its line box: the large type's glyphs reach below it.
    auto heading = kui::div()
                       .role(kui::AccessRole::label)
                       .aria_label(kui::SharedString(detail.name))
                       .whitespace_nowrap();
    design::apply_type_spec(std::move(heading), design::TypeRole::H1);
    heading.font_weight(500);
    name_row.child(std::move(heading).child(kui::text(kui::SharedString(detail.name))));
    // The event's id is part of the button's id, which keeps the links of different events apart.
    name_row.child(render_external_link_button(
        "event-" + detail.id + "-external",
        cloud_web_url(cloud_web_app_address, "events", detail.id), "Open event in Orsolt Cloud"));
    if (trailing)
        name_row.child(std::move(*trailing));
    // The colour is set on the row, and the facts added below inherit it, as fact passes none to
    // its text.
    auto facts = kui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(kui::px(16))
                     .text_color(design::design_color("support"));
    facts.child(fact(IconName::path(IconName::calendar), dates_with_zone(detail)));
    facts.child(fact(IconName::path(IconName::figma_map),
                     detail.track_name.value_or("Track not specified")));
    // Grows into the free width and, with a zero minimum, can also become narrower than its
    // contents, so long names give way before the counter column does.
    auto left = kui::div().flex().flex_col().flex_grow().min_w(kui::px(0)).gap(kui::px(8));
    left.child(organization_row(detail));
    left.child(std::move(name_row)).child(std::move(facts));
    // Added even without a counter, so the left column keeps the same width in both cases.
    auto right = kui::div().flex().flex_col().min_w(kui::px(170));
    if (auto counter = event_day_counter(detail.starts_at, detail.ends_at.value_or(""), now)) {
        // The radius is half of the dot's 9 pixels, which makes it a circle. A change of size
        // needs the radius changed with it.
        right.child(kui::div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(kui::px(8))
                        .child(kui::div()
                                   .w(kui::px(9))
                                   .h(kui::px(9))
                                   .rounded(kui::px(4.5F))
                                   .bg(design::design_color("success")))
                        .child(text_in("Day " + std::to_string(counter->day), design::TypeRole::H2))
                        .child(text_in("of " + std::to_string(counter->days), design::TypeRole::T1,
                                       "support")));
    }
    // Added last and with a position of its own, so the texts lie over the picture, shade and
    // outline. Both columns are aligned at the bottom, which puts the day counter level with the
    // facts row.
    card.child(kui::div()
                   .relative_position()
                   .flex()
                   .flex_row()
                   .size_full()
                   .pt(kui::px(16))
                   .pb(kui::px(16))
                   .pl(kui::px(20))
                   .pr(kui::px(20))
                   .gap(kui::px(24))
                   .items_end()
                   .justify_between()
                   .child(std::move(left))
                   .child(std::move(right)));
    return kui::into_any(std::move(card));
}

}  // namespace kelvanor::desk
