// The root view's page list: adding, selecting, removing, duplicating, renaming and moving
// pages from the tabs, replacing the whole layout, and undoing and redoing each of these by the
// saved records of the pages before and after.

#include <algorithm>
#include <string>
#include <utility>

#include "kelvanor-desk-model/state/video_fullscreen.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/root/page_identities.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

constexpr std::string_view id_key = "id";
constexpr std::string_view name_key = "name";

// A page chosen while the docked video covers the window is shown: the video leaves full
// screen. A video in a window of its own stays as it is, whatever the page.
void leave_docked_fullscreen_video(kui::App& app) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (panel && app.read(panel->entity).popout_window())
        return;
    (void)leave_video_fullscreen(app);
}

application::Uuid record_id(const Json& record) {
    const auto found = record.find(id_key);
    if (found != record.end() && found->is_string()) {
        if (auto id = application::parse_uuid(found->get<std::string>())) {
            return *id;
        }
    }
    return application::Uuid::nil();
}

template <class T>
void move_element(std::vector<T>& list, std::size_t from, std::size_t to) {
    T moved = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(to, list.size())),
                std::move(moved));
}

// A page put in place of one with the same identity takes over its sequence key, so the tab
// and any action aimed at it keep finding the page.
void keep_replaced_sequence(PageEntry& entry, const std::vector<PageEntry>& replaced) {
    auto old = std::find_if(replaced.begin(), replaced.end(),
                            [&](const PageEntry& page) { return page.id == entry.id; });
    if (old != replaced.end())
        entry.sequence = old->sequence;
}

std::size_t limited_active(std::size_t wanted, std::size_t count) {
    return count == 0 ? 0 : std::min(wanted, count - 1);
}

}  // namespace

// ---- the list and its records ----

std::size_t Root::add_page(Json record, kui::Window& window, kui::Context<Root>& cx) {
    if (!record.is_object()) {
        record = Json::object();  // nothing of it reads; the page link builds an empty page
    }
    application::Uuid id = record_id(record);
    const bool listed = std::any_of(pages_.begin(), pages_.end(),
                                    [&](const PageEntry& entry) { return entry.id == id; });
    if (listed || id == application::Uuid::nil()) {
        id = application::Uuid::random_v4();
        record[std::string(id_key)] = id.to_string();
    }
    kui::AnyView view =
        pages_link_.build ? pages_link_.build(record, window, cx.app()) : kui::AnyView();
    PageToken token = PageTokens::register_page(view.entity_id(), cx.app());
    pages_.push_back({.id = id,
                      .view = std::move(view),
                      .sequence = next_page_sequence_++,
                      .token = std::move(token)});
    read_entry(pages_.back(), cx.app());
    return pages_.size() - 1;
}

std::optional<std::size_t> Root::index_of_sequence(std::uint64_t sequence) const {
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        if (pages_[index].sequence == sequence) {
            return index;
        }
    }
    return std::nullopt;
}

std::string Root::page_name(const PageEntry& entry, const kui::App& app) const {
    return pages_link_.name ? pages_link_.name(entry.view, app) : std::string();
}

LayoutRecord Root::record_layout(const kui::App& app) const {
    LayoutRecord layout{.pages = {}, .active = active_page_};
    if (!pages_link_.record) {
        return layout;
    }
    layout.pages.reserve(pages_.size());
    for (const PageEntry& entry : pages_) {
        layout.pages.push_back(pages_link_.record(entry.view, app));
    }
    return layout;
}

std::vector<std::shared_ptr<const PageForm>> Root::shared_page_records(const kui::App& app) const {
    std::vector<std::shared_ptr<const PageForm>> records;
    records.reserve(pages_.size());
    for (const PageEntry& entry : pages_) {
        if (pages_link_.shared_record)
            records.push_back(pages_link_.shared_record(entry.view, app));
        else if (pages_link_.record)
            records.push_back(
                std::make_shared<const PageForm>(pages_link_.record(entry.view, app)));
    }
    return records;
}

WorkspaceSummary Root::workspace_summary(const kui::App& app) const {
    WorkspaceSummary summary;
    summary.pages.reserve(pages_.size());
    for (const PageEntry& entry : pages_) {
        if (pages_link_.summary)
            summary.pages.push_back(pages_link_.summary(entry.view, app));
        else
            summary.pages.push_back({.id = entry.id, .name = page_name(entry, app)});
    }
    if (has_active_page())
        summary.active_page = pages_[active_page_].id;
    return summary;
}

std::optional<kui::FocusHandle> Root::active_page_focus(const kui::App& app) const {
    if (!has_active_page() || !pages_link_.focus_handle || pages_[active_page_].view.empty())
        return std::nullopt;
    return pages_link_.focus_handle(pages_[active_page_].view, app);
}

std::optional<kui::EntityId> Root::active_view_id() const {
    if (!has_active_page())
        return std::nullopt;
    return pages_[active_page_].view.entity_id();
}

bool Root::page_has_focus(const kui::Window& window, const kui::App& app) const {
    if (focus_.is_focused(window))
        return true;
    const auto page = active_page_focus(app);
    return page && page->is_focused(window);
}

void Root::focus_active_page(kui::Window& window, kui::App& app) const {
    if (!has_active_page())
        return;
    // A page drawn only by its record has no view to hold the keyboard: the root keeps it.
    const kui::FocusHandle page = active_page_focus(app).value_or(focus_);
    if (hand_page_focus_past_modal(page, window, app))
        return;
    window.focus(page);
}

// A dialog or sheet open over the pages keeps the keyboard while the page behind it changes:
// its Cancel button and Escape reach it only through the focus. The page shown now takes the
// keyboard when the last of them closes, in place of the focus they were to give back.
bool Root::hand_page_focus_past_modal(const kui::FocusHandle& page, kui::Window& window,
                                      kui::App& app) {
    const auto kit = window.root().downcast<orsolt::ui::Root>();
    if (!kit)
        return false;
    const orsolt::ui::Root& layers = kit->read(app);
    const kui::WeakFocusHandle* given_back = nullptr;
    if (layers.sheet_open())
        given_back = &layers.sheet()->saved_focus;  // the sheet lies below every dialog
    else if (!layers.dialogs().empty())
        given_back = &layers.dialogs().front().saved_focus;
    if (given_back == nullptr)
        return false;
    orsolt::ui::Root::hand_on_saved_focus(window, app, given_back->id(), page.downgrade());
    return true;
}

void Root::record_edit(kui::Window& window, kui::Context<Root>& cx,
                       const std::function<bool()>& change, bool refocus) {
    const std::optional<kui::EntityId> shown = active_view_id();
    // A page shown anew takes the keyboard; a change that leaves the shown page leaves it.
    const auto follow_focus = [&] {
        if (refocus || active_view_id() != shown)
            focus_active_page(window, cx.app());
    };
    if (History::installed(cx.app())) {
        if (change()) {
            follow_focus();
            layout_changed(window, cx);  // the workspace history notes it
        }
        return;
    }
    LayoutRecord before = record_layout(cx.app());
    if (!change()) {
        return;
    }
    undo_stack_.push_back({.before = std::move(before), .after = record_layout(cx.app())});
    redo_stack_.clear();
    follow_focus();
    layout_changed(window, cx);
}

// ---- operations from the tabs ----

void Root::select_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx) {
    const auto index = index_of_sequence(sequence);
    if (!index)
        return;
    leave_docked_fullscreen_video(cx.app());
    if (*index == active_page_)
        return;
    active_page_ = *index;
    layout_changed(window, cx);
    focus_active_page(window, cx.app());
}

void Root::remove_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx) {
    record_edit(
        window, cx,
        [&] {
            const auto index = index_of_sequence(sequence);
            if (pages_.size() < 2 || !index) {
                return false;
            }
            const auto removed = pages_.begin() + static_cast<std::ptrdiff_t>(*index);
            retire_entry(std::move(*removed), cx);
            pages_.erase(removed);
            if (*index < active_page_) {
                --active_page_;
            } else if (active_page_ >= pages_.size()) {
                active_page_ = pages_.size() - 1;
            }
            return true;
        },
        /*refocus=*/true);  // the keyboard goes back to the page, not to the menu that closed
}

void Root::duplicate_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx) {
    record_edit(window, cx, [&] {
        const auto index = index_of_sequence(sequence);
        if (!index || !pages_link_.record) {
            return false;
        }
        Json copy = with_fresh_identities(pages_link_.record(pages_[*index].view, cx.app()));
        const std::size_t added = add_page(std::move(copy), window, cx);
        move_element(pages_, added, *index + 1);
        active_page_ = *index + 1;
        return true;
    });
}

void Root::export_page(std::uint64_t sequence, kui::Window& window, kui::Context<Root>& cx) {
    const auto index = index_of_sequence(sequence);
    if (index && pages_link_.export_page)
        pages_link_.export_page(pages_[*index].view, window, cx.app());
}

void Root::add_page_and_select(Json record, kui::Window& window, kui::Context<Root>& cx) {
    leave_docked_fullscreen_video(cx.app());
    record_edit(window, cx, [&] {
        active_page_ = add_page(std::move(record), window, cx);
        return true;
    });
}

void Root::add_empty_page(kui::Window& window, kui::Context<Root>& cx) {
    if (pages_link_.empty_page) {
        add_page_and_select(pages_link_.empty_page(std::string(new_page_name)), window, cx);
    }
}

void Root::add_basic_telemetry_page(kui::Window& window, kui::Context<Root>& cx) {
    if (pages_link_.basic_telemetry_page) {
        add_page_and_select(pages_link_.basic_telemetry_page(), window, cx);
    }
}

void Root::remove_active_page(kui::Window& window, kui::Context<Root>& cx) {
    if (has_active_page()) {
        remove_page(pages_[active_page_].sequence, window, cx);
    }
}

void Root::rename_page(std::uint64_t sequence, std::string name, kui::Window& window,
                       kui::Context<Root>& cx) {
    record_edit(window, cx, [&] {
        const auto index = index_of_sequence(sequence);
        if (!index || !pages_link_.rename || page_name(pages_[*index], cx.app()) == name) {
            return false;
        }
        pages_link_.rename(pages_[*index].view, std::move(name), cx.app());
        return true;
    });
}

void Root::replace_layout(LayoutRecord layout, kui::Window& window, kui::Context<Root>& cx) {
    record_edit(window, cx, [&] {
        std::set<std::string> seen;
        for (Json& page : layout.pages) {
            make_identities_unique(page, seen);
        }
        for (PageEntry& entry : std::exchange(pages_, {}))
            retire_entry(std::move(entry), cx);
        for (Json& page : layout.pages) {
            add_page(std::move(page), window, cx);
        }
        active_page_ = limited_active(layout.active, pages_.size());
        return true;
    });
}

// ---- undo and redo ----

bool Root::reuse_recorded_entry(const Json& record, std::vector<PageEntry>& taken, bool replaced,
                                kui::App& app) {
    const application::Uuid id = record_id(record);
    const auto listed = std::find_if(taken.begin(), taken.end(), [&](const PageEntry& entry) {
        return entry.id == id && !entry.view.empty();
    });
    if (listed == taken.end() || !pages_link_.record)
        return false;
    const bool unchanged = pages_link_.record(listed->view, app) == record;
    if (!unchanged && (replaced || !pages_link_.apply))
        return false;
    if (!unchanged) {
        // The page stays the one the person works with: what it keeps keeps its views, and the
        // plot or widget it shows expanded stays so when the record still holds it.
        pages_link_.apply(listed->view, record, app);
        read_entry(*listed, app);
    }
    pages_.push_back(std::move(*listed));
    taken.erase(listed);
    return true;
}

void Root::apply_recorded_layout(const LayoutRecord& layout, kui::Window& window,
                                 kui::Context<Root>& cx,
                                 const std::map<application::Uuid, kui::AnyView>& prepared) {
    replace_recorded_pages(layout, window, cx, prepared);
    layout_changed(window, cx);
}

void Root::replace_recorded_pages(const LayoutRecord& layout, kui::Window& window,
                                  kui::Context<Root>& cx,
                                  const std::map<application::Uuid, kui::AnyView>& prepared) {
    const std::optional<kui::EntityId> shown = active_view_id();
    std::vector<PageEntry> taken = std::exchange(pages_, {});
    for (const Json& record : layout.pages) {
        const application::Uuid id = record_id(record);
        const auto built = prepared.find(id);
        if (reuse_recorded_entry(record, taken, built != prepared.end(), cx.app()))
            continue;
        if (built != prepared.end()) {
            PageToken token = PageTokens::register_page(built->second.entity_id(), cx.app());
            pages_.push_back({.id = id,
                              .view = built->second,
                              .sequence = next_page_sequence_++,
                              .token = std::move(token)});
            read_entry(pages_.back(), cx.app());
        } else {
            add_page(record, window, cx);
        }
        keep_replaced_sequence(pages_.back(), taken);
    }
    for (PageEntry& entry : taken)
        retire_entry(std::move(entry), cx);
    active_page_ = limited_active(layout.active, pages_.size());
    // The keyboard moves only with the page shown: a field the person types in keeps it while a
    // change lands elsewhere.
    if (active_view_id() != shown)
        focus_active_page(window, cx.app());
}

// ---- pages that left the list ----

void Root::retire_entry(PageEntry entry, kui::Context<Root>& cx) {
    if (pending_entries_.empty())
        cx.defer([](Root& root, kui::Context<Root>&) { root.release_retired_pages(); });
    std::optional<kui::FocusHandle> focus;
    if (pages_link_.focus_handle && !entry.view.empty())
        focus = pages_link_.focus_handle(entry.view, cx.app());
    // A page off the list loads nothing more: whoever still holds it (a dialog, a task) keeps
    // what it has loaded, and results that arrive later are not taken in.
    if (pages_link_.stop_trace_loads && !entry.view.empty())
        pages_link_.stop_trace_loads(entry.view, cx.app());
    drop_in_background(std::pair(std::move(entry.page_snapshot), std::move(entry.gated_data)),
                       cx.app());
    kui::AnyWeakView weak = entry.view.downgrade();
    pending_entries_.push_back({.page = std::move(entry.view),
                                .focus = std::move(focus),
                                .view = std::move(weak),
                                .id = entry.id});
}  // the entry's token goes here

void Root::release_retired_pages() {
    released_page_ids_ = drained_entry_ids(std::exchange(pending_entries_, {}));
    if (released_page_ids_.empty())
        return;
    std::string ids;
    for (const application::Uuid& id : released_page_ids_)
        ids += (ids.empty() ? "" : ", ") + id.to_string();
    telemetry::module_logger("kelvanor_desk::root")->debug("Released pages {}", ids);
}

void Root::forget_edits(kui::App& app) {
    drop_in_background(std::exchange(undo_stack_, {}), app);
    drop_in_background(std::exchange(redo_stack_, {}), app);
}

bool Root::undo(kui::Window& window, kui::Context<Root>& cx) {
    if (undo_stack_.empty() || History::installed(cx.app())) {
        return false;
    }
    PageListEdit edit = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    apply_recorded_layout(edit.before, window, cx);
    redo_stack_.push_back(std::move(edit));
    return true;
}

bool Root::redo(kui::Window& window, kui::Context<Root>& cx) {
    if (redo_stack_.empty() || History::installed(cx.app())) {
        return false;
    }
    PageListEdit edit = std::move(redo_stack_.back());
    redo_stack_.pop_back();
    apply_recorded_layout(edit.after, window, cx);
    undo_stack_.push_back(std::move(edit));
    return true;
}

}  // namespace kelvanor::desk::root
