/*
 * Draws the calendar from its state: a header with paging arrows and titles, and below it the day,
 * month or year body that the state's view mode picks. Rendering first brings the state's count of
 * months in line with the calendar's own, then builds all elements anew from what the state holds.
 * Click handlers hold the state weakly and change only the state, so a click shows its effect at
 * the next draw. Lengths are mostly given in rems, colours come from the global theme, and the
 * dates of each grid from the calendar date functions.
 */
#include "orsolt-ui/time/calendar.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/locale/localized_texts.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "orsolt-ui/time/calendar_dates.hpp"
#include "orsolt-ui/time/calendar_month_cells.hpp"
#include "orsolt-ui/time/calendar_year_cells.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/into_element.hpp"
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

// Lengths at the design root size, drawn in rems so that they grow with the root size.
constexpr float grid_gap_px = 2;
constexpr float small_text_px = 11;
constexpr float month_gap_px = 12;

// Takes pixels as measured at the design root size. Values from design_geometry are in rems
// already and go to kui::rems directly.
kui::AbsoluteLength design_rems(float px) {
    return kui::rems(px / design::design_px_per_rem);
}

// Size 2 is the small step and 4 the large one; any other value falls to the medium width.
// button_size and title_gap_px split the sizes the same way, so a new step has to be added to all
// three.
float picker_width_px(std::uint8_t size) {
    if (size == 2)
        return 208;
    if (size == 4)
        return 292;
    return 264;
}

SizeStep button_size(std::uint8_t size) {
    if (size == 2)
        return SizeStep::small();
    if (size == 4)
        return SizeStep::large();
    return SizeStep::medium();
}

// Runs `change` on the calendar's state and redraws it.
template <class F>
kui::ClickHandler changing(kui::WeakEntity<CalendarState> state, F change) {
    // The handler owns a weak handle and a copy of `change`, so a drawn button does not keep the
    // state alive. The result of the update is dropped.
    return [state, change](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(state, [&](CalendarState& s, kui::Context<CalendarState>& cx) {
            change(s);
            // `change` is given the state without its context and cannot ask for the redraw
            // itself.
            cx.notify();
        });
    };
}

float title_gap_px(std::uint8_t size) {
    if (size == 2)
        return 8;
    if (size == 4)
        return 16;
    return 12;
}

// The shared base of weekday, day and picker cells: a square with centred content. Callers add
// colours, id and handlers to it.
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
    // The colours are captured by value, since the hover function may run after the theme
    // reference is gone.
    cell.hover([=](kui::StyleRefinement s) { return std::move(s.bg(fill).text_color(text)); });
    return cell;
}

// The offset keeps apart two cells for one date. With March and April 2024 side by side, 31 March
// is a day of the first grid and the leading cell of the second, giving "2024-03-31_0" and
// "2024-03-31_1".
std::string date_id_text(CalendarDay d, std::size_t offset) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u_%zu", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), offset);
    return buf;
}

}  // namespace

// Months count from 1 and the offset wraps over the year's end: month 11 with offset 2 gives (10 +
// 2) % 12 = 0, January. Month 0 must not be passed, as the unsigned subtraction would wrap round.
std::string month_name(unsigned month, std::size_t offset) {
    const std::size_t index = (month - 1 + offset) % 12;
    return std::string(localized(month_keys[index]));
}

// The id has to be read from `s` before `s` is moved into the state. Members are initialised in
// the order of their declaration, whatever the order written here.
Calendar::Calendar(kui::Entity<CalendarState> s)
    : id(kui::ElementId("calendar", s.id())), state(std::move(s)) {}

Calendar Calendar::make(kui::Entity<CalendarState> state) {
    return Calendar(std::move(state));
}

kui::Div Calendar::month_title(std::size_t offset, kui::App& app) const {
    const CalendarState& s = app.read(state);
    // The pair already has the offset worked in, so the name is asked for with offset 0.
    auto [year, month] = s.displayed_month(offset);
    auto row = kui::div();
    row.flex().flex_row().items_center().justify_center().gap(design_rems(title_gap_px(size)));
    row.child(kui::text(month_name(month, 0)));
    row.child(kui::text(std::to_string(year)));
    return row;
}

kui::Div Calendar::header(kui::Window& window, kui::App& app) const {
    const CalendarState& s = app.read(state);
    auto weak = state.downgrade();
    const design::ButtonVariant transparent{design::ButtonKind::transparent_icon, {}};
    // Builds one paging button. `step` is a generic parameter because each arrow passes a lambda
    // of its own type.
    auto arrow = [&](const char* name, kui::SharedString icon, bool enabled, auto step) {
        return Button(name)
            .icon(kui::SharedString(icon))
            .variant(transparent)
            .tab_stop(false)
            .size(size == 2 ? SizeStep::small() : SizeStep::medium())
            .disabled(!enabled)
            .on_click(changing(weak, step))
            .render(window, app);
    };
    auto row = kui::div();
    row.flex().flex_row().items_center().justify_between().gap(design_rems(grid_gap_px));
    row.child(arrow("prev", IconName::path(IconName::arrow_left), s.previous_enabled(),
                    [](CalendarState& st) { st.show_previous(); }));
    auto middle = kui::div();
    // With several months each grid gets a plain title. The buttons that open the month and year
    // pickers are drawn only for a single month.
    if (number_of_months >= 2) {
        middle.flex().flex_row().flex_grow(1).items_center().justify_around();
        for (std::size_t offset = 0; offset < number_of_months; ++offset)
            middle.child(month_title(offset, app));
    } else {
        // The view is captured as drawn, so a click toggles against what the user saw on the
        // button, even if the state's view has changed since.
        const CalendarViewMode drawn_in = s.view_mode;
        middle.flex().flex_row().items_center().gap(design_rems(month_gap_px));
        middle.child(
            Button("month")
                .label(month_name(s.current_month, 0))
                .variant(transparent)
                .size(button_size(size))
                .compact(true)
                .tab_stop(false)
                .selected(drawn_in == CalendarViewMode::month)
                .on_click(changing(
                    weak, [drawn_in](CalendarState& st) { st.toggle_month_view(drawn_in); }))
                .render(window, app));
        middle.child(
            Button("year")
                .label(std::to_string(s.current_year))
                .variant(transparent)
                .size(button_size(size))
                .compact(true)
                .tab_stop(false)
                .selected(drawn_in == CalendarViewMode::year)
                .on_click(changing(
                    weak, [drawn_in](CalendarState& st) { st.toggle_year_view(drawn_in); }))
                .render(window, app));
    }
    row.child(std::move(middle));
    row.child(arrow("next", IconName::path(IconName::arrow_right), s.next_enabled(),
                    [](CalendarState& st) { st.show_next(); }));
    return row;
}

kui::Div Calendar::weekday_cell(const std::string& name, kui::App& app) const {
    auto cell = cell_look();
    cell.text_color(Theme::global(app).colors.values[theme_entry::muted_text])
        .text_size(design_rems(small_text_px))
        .child(kui::text(name));
    return cell;
}

kui::Div Calendar::day_cell(CalendarDay date, std::size_t offset, kui::App& app) const {
    const CalendarState& s = app.read(state);
    const Theme& theme = Theme::global(app);
    // Needed to tell the grid's own days from those of the neighbouring months that fill up its
    // first and last weeks.
    const unsigned shown_month = s.displayed_month(offset).second;
    bool selected = false;
    bool in_range = false;
    if (!s.date.is_range()) {
        selected = s.date.start && *s.date.start == date;
    } else {
        selected = (s.date.start && *s.date.start == date) || (s.date.end && *s.date.end == date);
        // Both ends count as inside, and nothing does until the range has its two ends. Each end
        // of a complete range is therefore selected and in range at once.
        in_range = s.date.is_complete_range() && *s.date.start <= date && date <= *s.date.end;
    }
    auto cell = cell_look();
    const std::string id_text = date_id_text(date, offset);
    cell.id(kui::ElementId(kui::SharedString(id_text)))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(id_text.substr(0, id_text.find('_'))))
        .aria_selected(selected);
    kui::Hsla hover_fill = theme.fills[theme_entry::hover].color;
    if (static_cast<unsigned>(date.month()) != shown_month) {
        cell.text_color(theme.colors.values[theme_entry::muted_text]);
        // A neighbouring month's day inside the range gets the range fill at half strength, and
        // its muted text is set back to the normal colour.
        if (in_range)
            cell.bg(hover_fill.opacity(0.5f))
                .text_color(theme.colors.values[theme_entry::foreground]);
    } else if (in_range) {
        cell.bg(hover_fill).text_color(theme.colors.values[theme_entry::foreground]);
    }
    // Comes after the range colours so that the ends of a range take the primary fill over them. A
    // selected cell gets no hover look, which would hide that fill under the pointer.
    if (selected)
        cell.bg(theme.fills[theme_entry::primary].color)
            .text_color(theme.colors.values[theme_entry::on_primary]);
    else
        cell = day_hover(std::move(cell), theme);
    cell.child(kui::text(std::to_string(static_cast<unsigned>(date.day()))));
    if (date == s.today && !selected)
        cell.border(kui::px(1)).border_color(theme.colors.values[theme_entry::border]);
    auto weak = state.downgrade();
    // on_day_click takes the context as well as the state, which is why the handler is written out
    // here and does not go through `changing`.
    cell.on_click([weak, date](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        (void)a.update(weak, [&](CalendarState& st, kui::Context<CalendarState>& cx) {
            st.on_day_click(date, cx);
        });
    });
    return cell;
}

kui::Div Calendar::week_row(const std::vector<CalendarDay>& week, std::size_t offset,
                            kui::App& app) const {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(design_rems(grid_gap_px)).justify_between();
    for (CalendarDay d : week)
        row.child(day_cell(d, offset, app));
    return row;
}

// An empty list of weeks is allowed and leaves just the row of weekday names.
kui::Div Calendar::month_grid(const std::vector<std::vector<CalendarDay>>& weeks,
                              std::size_t offset, const std::array<std::string, 7>& weekday_names,
                              kui::App& app) const {
    auto grid = kui::div();
    grid.flex().flex_col().gap(design_rems(grid_gap_px));
    auto header = kui::div();
    header.flex().flex_row().items_center().gap(design_rems(grid_gap_px)).justify_between();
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
    cell.id(kui::ElementId(id))
        .role(kui::AccessRole::button)
        .aria_label(label)
        .aria_selected(selected);
    if (selected)
        cell.bg(theme.fills[theme_entry::primary].color)
            .text_color(theme.colors.values[theme_entry::on_primary]);
    else
        cell = day_hover(std::move(cell), theme);
    // The label is moved from here, so this has to stay after aria_label, which uses it too.
    cell.child(kui::text(std::move(label)));
    return cell;
}

kui::Div Calendar::day_body(kui::App& app) const {
    std::array<std::string, 7> names;
    // The day grids put Sunday in their first column, so key 0 has to name Sunday and key 6
    // Saturday.
    for (std::size_t i = 0; i < 7; ++i)
        names[i] = std::string(localized("Calendar.week." + std::to_string(i)));
    const CalendarState& s = app.read(state);
    auto body = kui::div();
    body.flex().flex_row().gap(design_rems(month_gap_px)).text_size(design_rems(small_text_px));
    for (std::size_t offset = 0; offset < number_of_months; ++offset) {
        // The sum may pass 12 and is not wrapped here, while the year stays the current one. The
        // date functions normalise the pair: November with offset 2 is month 13, which becomes
        // January of the next year.
        const unsigned month = s.current_month + static_cast<unsigned>(offset);
        // Paging on month by month (or a chosen date) can reach years the date arithmetic does
        // not hold: such a month shows its weekdays and no days.
        const bool drawable = month_grid_representable(s.current_year, month);
        body.child(month_grid(drawable ? month_grid_days(s.current_year, month)
                                       : std::vector<std::vector<CalendarDay>>{},
                              offset, names, app));
    }
    return body;
}

// The month and year pickers share this frame. Its fixed width is what breaks their cells into
// rows.
kui::Div Calendar::picker_grid() const {
    auto grid = kui::div();
    grid.flex()
        .flex_row()
        .flex_wrap()
        .w(design_rems(picker_width_px(size)))
        .gap_y(design_rems(title_gap_px(size)));
    return grid;
}

kui::Div Calendar::month_body(kui::App& app) const {
    std::vector<kui::SharedString> labels;
    for (const char* key : month_keys)
        labels.emplace_back(std::string(localized(key)));
    auto weak = state.downgrade();
    // One handler is shared by the twelve cells and told which was clicked.
    auto click = std::make_shared<const CalendarCellClick>(
        [weak](std::size_t index, kui::Window&, kui::App& a) {
            (void)a.update(weak, [&](CalendarState& s, kui::Context<CalendarState>& cx) {
                // Cells count from 0 and months from 1, so index 0 chooses January.
                s.choose_month(static_cast<unsigned>(index) + 1);
                cx.notify();
            });
        });
    kui::Div grid = picker_grid();
    for (kui::Div& cell :
         calendar_month_cells(labels, 0, app.read(state).current_month, std::move(click), app))
        grid.child(std::move(cell));
    return grid;
}

kui::Div Calendar::year_body(kui::App& app) const {
    const CalendarState& s = app.read(state);
    kui::Div grid = picker_grid();
    grid.id("years");
    // A page past the end of the list, or an empty list, draws an empty grid.
    if (s.year_page < s.years.size())
        for (kui::Div& cell :
             calendar_year_cells(s.years[s.year_page], s.current_year, 0, state, app))
            grid.child(std::move(cell));
    return grid;
}

// Callable only on an expiring calendar: the lasting data lives in the state entity, and the
// Calendar itself is a description built for one draw.
kui::Div Calendar::render(kui::Window& window, kui::App& app) && {
    const std::size_t months = std::max<std::size_t>(number_of_months, 1);
    // Updates the state only when the count differs, and before the header and body read it. No
    // redraw is requested, because this same call goes on to draw from the new value.
    if (app.read(state).number_of_months != months)
        (void)app.update(state, [&](CalendarState& s, kui::Context<CalendarState>&) {
            s.number_of_months = months;
        });
    const CalendarState& s = app.read(state);
    const Theme& theme = Theme::global(app);
    auto root = kui::div();
    root.id(id)
        .track_focus(s.focus_handle)
        .flex()
        .flex_col()
        .gap(design_rems(grid_gap_px))
        .border(kui::px(1))
        .border_color(theme.colors.values[theme_entry::border])
        .rounded(kui::px(theme.radius))
        .p(kui::rems(design::design_geometry("menu_padding_x")));
    root.child(header(window, app));
    switch (s.view_mode) {
        case CalendarViewMode::day:
            root.child(day_body(app));
            break;
        case CalendarViewMode::month:
            root.child(month_body(app));
            break;
        case CalendarViewMode::year:
            root.child(year_body(app));
            break;
    }
    // Applied last so that the caller's style wins over the defaults set above.
    root.refine_style(style);
    return root;
}

}  // namespace orsolt::ui
