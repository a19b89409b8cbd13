/*
 * Draws the footer of a paged choice list and carries out its Retry, Previous and Next buttons.
 * Each button reaches the list through a weak handle, runs one of the page actions and asks for a
 * redraw. The actions share the list's stack of page cursors: Next pushes, Previous pops, Retry
 * leaves it alone, and each then starts a fetch through the list's own callback.
 */
#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

kui::AnyElement small_text(std::string text, bool muted) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::Caption);
    if (muted)
        line.text_color(design::design_color("muted"));
    line.child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(line));
}

using ListAction = void (*)(PagedChoiceList&, kui::App&);

kui::AnyElement footer_button(std::string id, std::string label, bool disabled,
                              const kui::Entity<PagedChoiceList>& list, ListAction action) {
    return render_dialog_button(
        {.id = std::move(id),
         .label = std::move(label),
         .style = ButtonKind::secondary,
         .disabled = disabled,
         .on_click = [weak = list.downgrade(), action](const kui::ClickEvent&, kui::Window&,
                                                       kui::App& app) {
             // The list may have closed since the frame was drawn: then nothing happens.
             (void)app.update(weak, [&](PagedChoiceList& l, kui::Context<PagedChoiceList>& cx) {
                 action(l, cx.app());
                 cx.notify();
             });
         }});
}

// A list without a fetch callback is left as it is.
void fetch(PagedChoiceList& list, kui::App& app) {
    if (list.fetch_current)
        list.fetch_current(list, app);
}

}  // namespace

// The cursor stack is unchanged, so the same page is asked for again.
void retry_choice_page(PagedChoiceList& list, kui::App& app) {
    fetch(list, app);
}

// With cursors b and c pushed, the pop leaves b on top, the cursor pushed on the way to the page
// before. An empty stack is not popped, but the fetch still runs.
void previous_choice_page(PagedChoiceList& list, kui::App& app) {
    if (!list.page_cursors.empty())
        list.page_cursors.pop_back();
    fetch(list, app);
}

// Without a next cursor there is no further page, and no fetch is made.
void next_choice_page(PagedChoiceList& list, kui::App& app) {
    if (!list.next_cursor)
        return;
    list.page_cursors.push_back(*list.next_cursor);
    fetch(list, app);
}

kui::AnyElement render_paged_choice_footer(const kui::Entity<PagedChoiceList>& list,
                                           const kui::App& app, bool with_hint) {
    const PagedChoiceList& state = list.read(app);
    auto footer = kui::div();
    footer.flex().flex_col().gap(kui::rems(0.25F));
    if (with_hint)
        footer.child(small_text(std::string(search_all_choices_hint), true));
    if (state.loading)
        footer.child(small_text("Loading…", true));
    if (state.error) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::rems(0.5F));
        row.child(small_text(*state.error, false))
            .child(footer_button("retry", "Retry", false, list, retry_choice_page));
        footer.child(std::move(row));
    }
    const std::size_t page = state.page_number();
    // A single page needs no page row. On a last page 3 the row stays, with Previous enabled and
    // Next disabled. Both are disabled while loading, so a second click cannot push the same
    // cursor twice.
    if (page > 1 || state.next_cursor) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::rems(0.5F));
        row.child(footer_button("previous", "Previous", page < 2 || state.loading, list,
                                previous_choice_page))
            .child(small_text("Page " + std::to_string(page), true))
            .child(footer_button("next", "Next", !state.next_cursor || state.loading, list,
                                 next_choice_page));
        footer.child(std::move(row));
    }
    return kui::into_any(std::move(footer));
}

}  // namespace kelvanor::desk
