// The root view's side of an assistant's page command: the pages take the names, settings,
// order and selection the command left them with, in one edit that the tabs' undo reverts.

#include <algorithm>

#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk::root {
namespace {

namespace ws = application::records::workspace;

ws::PageSettingsPatch whole_patch(const ws::PageSettings& settings) {
    return {.column_widths_rems = settings.column_widths_rems,
            .files_collapsed = settings.files_collapsed,
            .video_collapsed = settings.video_collapsed,
            .show_sectors = settings.show_sectors};
}

// The entries in the state's order; entries it does not name follow in their own order.
std::vector<PageEntry> ordered_entries(std::vector<PageEntry> entries,
                                       const ws::WorkspaceState& state) {
    std::vector<PageEntry> ordered;
    ordered.reserve(entries.size());
    for (const ws::PageState& page : state.pages) {
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const PageEntry& entry) { return entry.id == page.id; });
        // Erasing the moved entry keeps later searches from matching its emptied remains, so no
        // entry is placed twice. Entries A, B, C with a state naming C, A come out as C, A, B.
        if (found != entries.end()) {
            ordered.push_back(std::move(*found));
            entries.erase(found);
        }
    }
    std::move(entries.begin(), entries.end(), std::back_inserter(ordered));
    return ordered;
}

}  // namespace

void Root::apply_page_states(const ws::WorkspaceState& state, kui::Window& window,
                             kui::Context<Root>& cx) {
    // Order, selection, names and settings go through one record_edit; when the change returns
    // false, no undo step is noted.
    record_edit(window, cx, [&] {
        bool changed = false;
        std::vector<application::Uuid> order_before;
        for (const PageEntry& entry : pages_) {
            order_before.push_back(entry.id);
        }
        // Kept as an identity, because active_page_ is a position and the reordering can put
        // another page there.
        const application::Uuid active_before =
            has_active_page() ? pages_[active_page_].id : application::Uuid::nil();
        pages_ = ordered_entries(std::move(pages_), state);
        // The reordering neither adds nor drops an entry, so order_before has a value at every
        // index.
        for (std::size_t index = 0; index < pages_.size(); ++index) {
            changed = changed || pages_[index].id != order_before[index];
        }
        const application::Uuid active_after = state.active_page.value_or(active_before);
        // The position is looked up again even when the selection stays: with A active at 0 and
        // the new order C, A, B, active_page_ becomes 1.
        for (std::size_t index = 0; index < pages_.size(); ++index) {
            if (pages_[index].id == active_after) {
                active_page_ = index;
            }
        }
        changed = changed || active_after != active_before;
        for (const ws::PageState& page : state.pages) {
            auto entry = std::find_if(pages_.begin(), pages_.end(),
                                      [&](const PageEntry& e) { return e.id == page.id; });
            if (entry == pages_.end()) {
                continue;
            }
            if (pages_link_.rename && page_name(*entry, cx.app()) != page.name) {
                pages_link_.rename(entry->view, page.name, cx.app());
                changed = true;
            }
            if (pages_link_.configure) {
                // The call stands left of the || so that it runs for each listed page found; with
                // changed first, one earlier change would skip the settings of the pages after it.
                changed =
                    pages_link_.configure(entry->view, whole_patch(page.settings), cx.app()) ||
                    changed;
            }
        }
        return changed;
    });
}

}  // namespace kelvanor::desk::root
