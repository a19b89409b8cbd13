/*
 * Stacks a tab list above its sections. Both are used up by rendering, so the caller has to build
 * them afresh for another render.
 */
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

namespace {

constexpr float page_gap_px = 12;
constexpr float sections_gap_px = 24;

}  // namespace

kui::AnyElement tab_list_page(TabList tab_list, std::vector<settings_form::Section> sections,
                              kui::Window& window, kui::App& app) {
    // The sections get a column of their own because their gap of 24 is wider than the 12 below
    // the tab list.
    auto content = kui::div();
    content.flex().flex_col().w_full().gap(settings_form::design_px(sections_gap_px));
    for (auto& section : sections)
        content.child(std::move(section).render());
    auto page = kui::div();
    page.flex().flex_col().w_full().gap(settings_form::design_px(page_gap_px));
    page.child(std::move(tab_list).render(window, app));
    page.child(std::move(content));
    return kui::into_any(std::move(page));
}

}  // namespace kelvanor::desk
