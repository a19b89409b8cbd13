/*
 * Picks the session running now and the one starting next from an event's list, and draws each as
 * a card with a countdown and a link. One reading of the clock is passed to both searches and to
 * the countdown texts, so the cards agree with each other. Session times are kept as text and
 * parsed at each use; a time that does not parse rules its session out instead of ending the
 * search.
 */
#include "kelvanor-desk/orsolt_cloud/event_sessions.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <fmt/format.h>

#include <optional>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
using Clock = std::chrono::system_clock;

kui::Div styled_text(std::string text, design::TypeRole role, std::optional<kui::Hsla> colour) {
    auto line = kui::div();
    // The label takes a copy of the text because the next statement moves the string away; the two
    // cannot be swapped.
    line.role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    line.child(kui::text(kui::SharedString(std::move(text))));
    if (colour) {
        line.text_color(*colour);
    }
    return design::apply_type_spec(std::move(line), role);
}

kui::Div card_box() {
    auto box = kui::div();
    box.flex().flex_col().gap(kui::px(4)).p(kui::px(12)).rounded(kui::px(6)).border_1();
    return box;
}

// One session's card; the running session's carries the accent colour.
kui::AnyElement render_session_card(const char* title, bool accent, const char* button_id,
                                    const EventSession& session, std::string countdown_line) {
    const kui::Hsla accent_colour = design::design_color("primary");
    auto card = card_box();
    card.border_color(accent ? accent_colour.opacity(0.5f) : design::design_color("border"))
        .child(styled_text(title, design::TypeRole::L2,
                           accent ? accent_colour : design::design_color("muted")))
        .child(
            kui::div()
                .flex()
                .flex_row()
                .items_center()
                .gap(kui::px(8))
                .child(
                    styled_text(session.name, design::TypeRole::T1, std::nullopt).font_weight(500))
                .child(render_external_link_button(
                    button_id, cloud_web_url(cloud_web_app_address, "sessions", session.id),
                    "Open session in Orsolt Cloud")))
        .child(styled_text(std::move(countdown_line), design::TypeRole::T1,
                           design::design_color("muted")));
    return kui::into_any(std::move(card));
}

}  // namespace

// The result points into the list passed in, so it holds only while that list lives and is not
// changed. When sessions overlap, the first in list order wins.
const EventSession* current_session(const std::vector<EventSession>& sessions,
                                    Clock::time_point now) {
    for (const EventSession& session : sessions) {
        const auto start = parse_rfc3339(session.starts_at);
        const auto end = parse_rfc3339(session.ends_at);
        // The start counts as inside and the end as outside: for 10:00 to 11:00, a clock at
        // exactly 11:00 no longer matches, so back-to-back sessions never both match.
        if (start && end && *start <= now && now < *end) {
            return &session;
        }
    }
    return nullptr;
}

const EventSession* next_session(const std::vector<EventSession>& sessions, Clock::time_point now) {
    const EventSession* next = nullptr;
    std::optional<Clock::time_point> soonest;
    for (const EventSession& session : sessions) {
        const auto start = parse_rfc3339(session.starts_at);
        // A session starting exactly now is left to current_session. The list need not be sorted,
        // and of two equal starts the earlier entry stays, since only a strictly sooner one
        // replaces it.
        if (start && *start > now && (!soonest || *start < *soonest)) {
            next = &session;
            soonest = start;
        }
    }
    return next;
}

std::string format_countdown(Clock::time_point now, std::string_view instant_text) {
    const auto instant = parse_rfc3339(instant_text);
    if (!instant) {
        return "time unavailable";
    }
    // Part seconds are cut off, and an instant already past counts as zero, giving "0m 00s" and no
    // negative parts.
    const long long s = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::seconds>(*instant - now).count());
    // Each remainder drops the larger units first: 93784 s gives 1 day, 2 hours, 3 minutes and 4
    // seconds, shown as "1d 02h 03m" because seconds are left out from one day up.
    const long long days = s / 86400;
    const long long hours = s % 86400 / 3600;
    const long long minutes = s % 3600 / 60;
    const long long seconds = s % 60;
    if (s >= 86400) {
        return fmt::format("{}d {:02}h {:02}m", days, hours, minutes);
    }
    // The bounds are inclusive: 3600 s reads "1h 00m 00s", while 3599 s reads "59m 59s".
    if (s >= 3600) {
        return fmt::format("{}h {:02}m {:02}s", hours, minutes, seconds);
    }
    return fmt::format("{}m {:02}s", minutes, seconds);
}

kui::AnyElement render_event_sessions(const CurrentEventDetail& event, Clock::time_point now) {
    auto row = kui::div();
    row.flex().flex_row().gap(kui::px(12));
    const EventSession* current = current_session(event.sessions, now);
    const EventSession* next = next_session(event.sessions, now);
    if (current) {
        row.child(render_session_card("Current session", true, "current-session-external", *current,
                                      "Ends in " + format_countdown(now, current->ends_at)));
    }
    if (next) {
        row.child(render_session_card("Next session", false, "next-session-external", *next,
                                      "Starts in " + format_countdown(now, next->starts_at)));
    }
    // With neither card the row would be empty, so a plain box says so. Sessions whose times
    // cannot be parsed end up here too.
    if (!current && !next) {
        row.child(card_box()
                      .border_color(design::design_color("border"))
                      .child(styled_text("No active or upcoming session", design::TypeRole::T1,
                                         design::design_color("muted"))));
    }
    return kui::into_any(std::move(row));
}

}  // namespace kelvanor::desk
