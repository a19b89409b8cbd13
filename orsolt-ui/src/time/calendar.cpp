#include "orsolt-ui/time/calendar.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <cstdio>

namespace orsolt::ui {

namespace {

using namespace std::chrono;

constexpr std::array<const char*, 12> month_keys = {
    "Calendar.month.January", "Calendar.month.February", "Calendar.month.March",
    "Calendar.month.April",   "Calendar.month.May",      "Calendar.month.June",
    "Calendar.month.July",    "Calendar.month.August",   "Calendar.month.September",
    "Calendar.month.October", "Calendar.month.November", "Calendar.month.December",
};

// Lengths at the design root size.
constexpr float grid_gap_px = 2;
constexpr float small_text_px = 11;

float title_gap_px(std::uint8_t size) {
    if (size == 2)
        return 8;
    if (size == 4)
        return 16;
    return 12;
}

kui::Div cell_look() {
    auto cell = kui::div();
    cell.flex()
        .items_center()
        .justify_center()
        .content_center()
        .size(kui::rems(design::design_geometry("calendar_cell")))
        .rounded(kui::rems(design::design_geometry("chip_radius")));
    return cell;
}

kui::Div day_hover(kui::Div cell, const Theme& theme) {
    kui::Hsla fill = theme.fills[theme_entry::hover].color;
    kui::Hsla text = theme.colors.values[theme_entry::foreground];
    cell.hover([=](kui::StyleRefinement s) { return std::move(s.bg(fill).text_color(text)); });
    return cell;
}

std::string date_id_text(CalendarDate d, std::size_t offset) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u_%zu", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), offset);
    return buf;
}

}  // namespace

CalendarState CalendarState::showing(CalendarDate today) {
    CalendarState s;
    s.today = today;
    s.year = static_cast<int>(today.year());
    s.month = static_cast<std::uint8_t>(static_cast<unsigned>(today.month()));
    return s;
}

void CalendarState::select(CalendarDate clicked) {
    if (mode == CalendarSelection::single || !date || range_end || clicked < *date) {
        date = clicked;
        range_end.reset();
        return;
    }
    range_end = clicked;
}

std::pair<std::int32_t, unsigned> calendar_shift_month(std::int32_t year, unsigned month,
                                                       std::size_t offset) {
    std::size_t index = (month - 1) + offset;
    return {year + static_cast<std::int32_t>(index / 12), static_cast<unsigned>(index % 12) + 1};
}

std::vector<std::vector<CalendarDate>> calendar_weeks(std::int32_t year, unsigned month) {
    year_month ym{std::chrono::year(year), std::chrono::month(month)};
    sys_days first = sys_days(ym / 1);
    sys_days last = sys_days(ym / std::chrono::last);
    sys_days day = first - days(weekday(first).c_encoding());  // back to Sunday
    std::vector<std::vector<CalendarDate>> weeks;
    while (day <= last) {
        std::vector<CalendarDate> week;
        for (int i = 0; i < 7; ++i, day += days(1))
            week.emplace_back(day);
        weeks.push_back(std::move(week));
    }
    return weeks;
}

Calendar::Calendar(kui::Entity<CalendarState> s)
    : id(kui::ElementId("calendar", s.id())), state(std::move(s)) {}

Calendar Calendar::make(kui::Entity<CalendarState> state) {
    return Calendar(std::move(state));
}

kui::Div Calendar::month_title(std::size_t offset, kui::App& app) const {
    const CalendarState& s = app.read(state);
    auto [year, month] = calendar_shift_month(s.year, s.month, offset);
    float gap = title_gap_px(size) / design::design_px_per_rem;
    auto row = kui::div();
    row.flex().flex_row().items_center().justify_center().gap(kui::rems(gap));
    row.child(kui::text(std::string(localized(month_keys[month - 1]))));
    row.child(kui::text(std::to_string(year)));
    return row;
}

kui::Div Calendar::weekday_cell(const std::string& name, kui::App& app) const {
    auto cell = cell_look();
    cell.text_color(Theme::global(app).colors.values[theme_entry::muted_text])
        .text_size(kui::rems(small_text_px / design::design_px_per_rem))
        .child(kui::text(name));
    return cell;
}

kui::Div Calendar::day_cell(CalendarDate date, std::size_t offset, kui::App& app) const {
    const CalendarState& s = app.read(state);
    const Theme& theme = Theme::global(app);
    auto shown_month = calendar_shift_month(s.year, s.month, offset).second;
    bool selected = false;
    bool in_range = false;
    if (s.mode == CalendarSelection::single) {
        selected = s.date && *s.date == date;
    } else {
        selected = (s.date && *s.date == date) || (s.range_end && *s.range_end == date);
        in_range = s.date && s.range_end && *s.date <= date && date <= *s.range_end;
    }
    auto cell = cell_look();
    cell.id(kui::ElementId(kui::SharedString(date_id_text(date, offset))));
    kui::Hsla hover_fill = theme.fills[theme_entry::hover].color;
    if (static_cast<unsigned>(date.month()) != shown_month) {
        cell.text_color(theme.colors.values[theme_entry::muted_text]);
        if (in_range)
            cell.bg(hover_fill.opacity(0.5f))
                .text_color(theme.colors.values[theme_entry::foreground]);
    } else if (in_range) {
        cell.bg(hover_fill).text_color(theme.colors.values[theme_entry::foreground]);
    }
    if (selected)
        cell.bg(theme.fills[theme_entry::primary].color)
            .text_color(theme.colors.values[theme_entry::on_primary]);
    else
        cell = day_hover(std::move(cell), theme);
    cell.child(kui::text(std::to_string(static_cast<unsigned>(date.day()))));
    if (date == s.today && !selected)
        cell.border(kui::px(1)).border_color(theme.colors.values[theme_entry::border]);
    auto weak = state.downgrade();
    cell.on_click([weak, date](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        (void)a.update(weak, [&](CalendarState& st, kui::Context<CalendarState>& cx) {
            st.select(date);
            cx.notify();
        });
    });
    return cell;
}

kui::Div Calendar::week_row(const std::vector<CalendarDate>& week, std::size_t offset,
                            kui::App& app) const {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::px(grid_gap_px)).justify_between();
    for (CalendarDate d : week)
        row.child(day_cell(d, offset, app));
    return row;
}

kui::Div Calendar::month_grid(const std::vector<std::vector<CalendarDate>>& weeks,
                              std::size_t offset, const std::array<std::string, 7>& weekday_names,
                              kui::App& app) const {
    auto grid = kui::div();
    grid.flex().flex_col().gap(kui::px(grid_gap_px));
    auto header = kui::div();
    header.flex().flex_row().items_center().gap(kui::px(grid_gap_px)).justify_between();
    for (const std::string& name : weekday_names)
        header.child(weekday_cell(name, app));
    grid.child(std::move(header));
    for (const auto& week : weeks)
        grid.child(week_row(week, offset, app));
    return grid;
}

kui::Div Calendar::picker_cell(std::uint64_t id, kui::SharedString label, bool selected,
                               kui::App& app) {
    const Theme& theme = Theme::global(app);
    auto cell = cell_look();
    cell.id(kui::ElementId(id));
    if (selected)
        cell.bg(theme.fills[theme_entry::primary].color)
            .text_color(theme.colors.values[theme_entry::on_primary]);
    else
        cell = day_hover(std::move(cell), theme);
    cell.child(kui::text(std::move(label)));
    return cell;
}

kui::Div Calendar::render(kui::Window&, kui::App& app) && {
    std::array<std::string, 7> names;
    for (std::size_t i = 0; i < 7; ++i)
        names[i] = std::string(localized("Calendar.week." + std::to_string(i)));
    const CalendarState& s = app.read(state);
    auto root = kui::div();
    root.id(id).flex().flex_row().gap(kui::rems(title_gap_px(size) / design::design_px_per_rem));
    root.refine_style(style);
    for (std::size_t offset = 0; offset < months; ++offset) {
        auto [year, month] = calendar_shift_month(s.year, s.month, offset);
        auto block = kui::div();
        block.flex().flex_col().gap(kui::px(grid_gap_px * 2));
        block.child(month_title(offset, app));
        block.child(month_grid(calendar_weeks(year, month), offset, names, app));
        root.child(std::move(block));
    }
    return root;
}

}  // namespace orsolt::ui
