#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/label/label.hpp"
#include "orsolt-ui/list/list_state.hpp"
#include "orsolt-ui/list/searchable_list_item.hpp"
#include "orsolt-ui/searchable_list/flagged_candidates.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>
#include <coroutine>
#include <numeric>
#include <utility>

namespace orsolt::ui {

namespace {

// Fired once by the detached work of a background search when it is over; the task the list
// awaits ends then.
struct SearchDone {
    bool fired = false;
    std::coroutine_handle<> waiter;
    std::shared_ptr<kui::TaskLife> life;
};

using AdapterList = ListState<SearchableListAdapter>;

struct SearchDoneAwaiter {
    std::shared_ptr<SearchDone> done;
    bool await_ready() const { return done->fired; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        done->waiter = h;
        done->life = kui::life_of(h);
    }
    void await_resume() const {}
};

kui::Task<> wait_until_done(std::shared_ptr<SearchDone> done) {
    // Named, not built inside the co_await: g++ 12 destroys a braced temporary there twice, and
    // each time lets go of the record's share.
    SearchDoneAwaiter until_fired{std::move(done)};
    co_await until_fired;
}

// The waiter resumes on the next turn of the loop, outside the work that fired.
void fire(const std::shared_ptr<SearchDone>& done, kui::App& app) {
    done->fired = true;
    if (done->waiter)
        app.foreground().post([done] {
            if (done->life->alive)
                done->waiter.resume();
        });
}

kui::Task<> show_background_result(kui::Task<std::optional<SearchMatches>> scan,
                                   kui::WeakEntity<AdapterList> owner, std::uint64_t generation,
                                   std::shared_ptr<SearchDone> done, kui::App& app) {
    std::optional<SearchMatches> found = co_await scan;
    SearchMatches left;
    if (found) {
        left = std::move(*found);
        (void)app.update(owner, [&](AdapterList& l, AdapterList::Cx& cx) {
            left = l.delegate.show_background_matches(generation, std::move(left));
            cx.notify();
        });
    }
    if (left) {
        // Named for the same reason: a closure temporary inside the co_await would let go of the
        // rows twice.
        auto free_rows = [held = std::move(left)]() mutable { held.reset(); };
        co_await app.background().compute(std::move(free_rows));
    }
    fire(done, app);
}

kui::Task<> search_done() {
    co_return;
}

// Where `item` shows among the rows of a shown section, or nothing when it is not one of them.
std::optional<IndexPath> row_among(const std::vector<std::size_t>& rows, std::size_t section,
                                   std::size_t item) {
    auto found = std::find(rows.begin(), rows.end(), item);
    if (found == rows.end())
        return std::nullopt;
    return IndexPath{.section = section, .row = static_cast<std::uint64_t>(found - rows.begin())};
}

}  // namespace

SearchableListAdapter SearchableListAdapter::make(std::vector<kui::SharedString> items,
                                                  ListConfirmCallback on_confirm,
                                                  ListCancelCallback on_cancel,
                                                  ListEmptyRenderer render_empty) {
    SearchableListAdapter adapter;
    adapter.items = std::move(items);
    adapter.on_confirm = std::make_shared<const ListConfirmCallback>(std::move(on_confirm));
    adapter.on_cancel = std::make_shared<const ListCancelCallback>(std::move(on_cancel));
    adapter.render_empty_callback =
        std::make_shared<const ListEmptyRenderer>(std::move(render_empty));
    return adapter;
}

const kui::SharedString* SearchableListAdapter::item_text(std::size_t item) const {
    if (!has_item_table || item >= items.size())
        return nullptr;
    return &items[item];
}

void SearchableListAdapter::apply_selection_changes(
    std::vector<SelectedEntry>& entries, std::span<const SelectionChange> changes) const {
    for (const SelectionChange& change : changes) {
        const kui::SharedString* text = item_text(change.item);
        const std::size_t item = change.item;
        if (change.kind == SelectionChange::Kind::deselect) {
            if (text && holds_item(entries, item))
                std::erase_if(entries,
                              [&](const SelectedEntry& e) { return entry_names(e, item); });
            else
                std::erase_if(entries, [&](const SelectedEntry& e) { return e.item == item; });
        } else if (text && !holds_item(entries, item)) {
            entries.push_back({change.position, item, *text});
        }
    }
}

std::vector<kui::SharedString> SearchableListAdapter::set_items(
    std::vector<kui::SharedString> next) {
    std::vector<kui::SharedString> held = std::exchange(items, std::move(next));
    sections_.clear();
    matches_.reset();
    // A background result still on its way numbers the old items.
    background_matches_.reset();
    ++search_generation;
    return held;
}

void SearchableListAdapter::set_sections(std::vector<ItemSection> runs) {
    std::size_t total = 0;
    for (const ItemSection& run : runs)
        total += run.count;
    sections_ = total == items.size() ? std::move(runs) : std::vector<ItemSection>{};
    matches_.reset();
}

std::vector<ItemSection> SearchableListAdapter::section_runs() const {
    if (sections_.empty())
        return {ItemSection{std::nullopt, items.size()}};
    return sections_;
}

std::size_t SearchableListAdapter::section_start(std::size_t section) const {
    std::size_t start = 0;
    for (std::size_t s = 0; s < section && s < sections_.size(); ++s)
        start += sections_[s].count;
    return start;
}

const std::vector<std::size_t>* SearchableListAdapter::shown_items(std::size_t section) const {
    if (background_search)
        return background_matches_.get();
    if (matches_ && section < matches_->size())
        return &(*matches_)[section].items;
    return nullptr;
}

std::size_t SearchableListAdapter::sections_count(kui::App&) const {
    return matches_ ? matches_->size() : section_runs().size();
}

std::size_t SearchableListAdapter::section_of(std::size_t shown_section) const {
    return matches_ && shown_section < matches_->size() ? (*matches_)[shown_section].section
                                                        : shown_section;
}

std::optional<std::size_t> SearchableListAdapter::item_row(const IndexPath& position) const {
    std::size_t sections = matches_ ? matches_->size() : section_runs().size();
    if (position.section >= sections)
        return std::nullopt;
    std::size_t section = static_cast<std::size_t>(position.section);
    if (const std::vector<std::size_t>* shown = shown_items(section)) {
        if (position.row >= shown->size() || (*shown)[position.row] >= items.size())
            return std::nullopt;
        return (*shown)[position.row];
    }
    std::size_t count = sections_.empty() ? items.size() : sections_[section].count;
    if (position.row >= count)
        return std::nullopt;
    return section_start(section) + static_cast<std::size_t>(position.row);
}

std::optional<IndexPath> SearchableListAdapter::list_position(std::size_t item) const {
    if (item >= items.size())
        return std::nullopt;
    if (background_search && background_matches_)
        return row_among(*background_matches_, 0, item);
    if (matches_) {
        for (std::size_t shown = 0; shown < matches_->size(); ++shown)
            if (auto position = row_among((*matches_)[shown].items, shown, item))
                return position;
        return std::nullopt;
    }
    std::vector<ItemSection> runs = section_runs();
    std::size_t start = 0;
    for (std::size_t s = 0; s < runs.size(); ++s) {
        if (item < start + runs[s].count)
            return IndexPath{.section = s, .row = item - start};
        start += runs[s].count;
    }
    return std::nullopt;
}

bool SearchableListAdapter::item_holds(std::size_t item, std::string_view lowered_query) const {
    if (contains_lowered(items[item].view(), lowered_query))
        return true;
    return further_search_texts && item < further_search_texts->size() &&
           contains_lowered((*further_search_texts)[item], lowered_query);
}

std::optional<std::size_t> SearchableListAdapter::entry_item(const SelectedEntry& entry) const {
    if (entry.item < items.size() && items[entry.item] == entry.value)
        return entry.item;
    const auto found = std::find(items.begin(), items.end(), entry.value);
    if (found == items.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - items.begin());
}

bool SearchableListAdapter::entry_names(const SelectedEntry& entry, std::size_t item) const {
    if (!check_values || item >= check_values->size())
        return entry.value == items[item];
    const std::optional<std::size_t> chosen = entry_item(entry);
    return chosen && *chosen < check_values->size() &&
           (*check_values)[*chosen] == (*check_values)[item];
}

bool SearchableListAdapter::holds_item(const std::vector<SelectedEntry>& entries,
                                       std::size_t item) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const SelectedEntry& entry) { return entry_names(entry, item); });
}

std::optional<bool> SearchableListAdapter::row_checked(const IndexPath& list_position) const {
    const std::optional<std::size_t> item = item_row(list_position);
    if (!item)
        return std::nullopt;
    const ListCandidate candidate{
        .item = &items[*item], .index = *item, .value = list_position.row};
    const std::span<const std::uint8_t> flags =
        check_flags ? std::span<const std::uint8_t>(*check_flags) : std::span<const std::uint8_t>();
    const std::vector<FlaggedCandidate> flagged = attach_flags({&candidate, 1}, flags);
    if (!flagged.empty())
        return flagged.front().flag != 0;
    return holds_item(selected, *item);
}

SearchMatches SearchableListAdapter::show_background_matches(std::uint64_t generation,
                                                             SearchMatches found) {
    if (generation != search_generation)
        return found;
    std::swap(background_matches_, found);
    return found;
}

// The scan runs apart from the list: its result is shown only while its search is the newest,
// whatever is left of it is freed on the background executor, and only then does the task the
// list awaits end. A newer search never waits for this one.
kui::Task<> SearchableListAdapter::search_in_background(std::string query, kui::App& app) {
    const std::uint64_t generation = ++search_generation;
    auto done = std::make_shared<SearchDone>();
    kui::Task<std::optional<SearchMatches>> scan = (*background_search)(std::move(query), app);
    app.foreground()
        .spawn([scan = std::move(scan), owner = list, generation, done, a = &app]() mutable {
            return show_background_result(std::move(scan), owner, generation, done, *a);
        })
        .detach();
    return wait_until_done(std::move(done));
}

kui::Task<> SearchableListAdapter::perform_search(std::string query, kui::Window&, kui::App& app) {
    if (background_search)
        return search_in_background(std::move(query), app);
    if (owner_search) {
        matches_.reset();
        app.defer([search = owner_search, query = std::move(query)](kui::App& a) {
            (*search)(query, a);
        });
        return search_done();
    }
    if (query.empty()) {
        matches_.reset();
        return search_done();
    }
    query = lower_text(query);
    // A query that holds the last one can only match what the last one matched.
    bool narrows = matches_ && last_query_.size() <= query.size() &&
                   query.find(last_query_) != std::string::npos;
    std::vector<SectionMatches> shown;
    if (narrows) {
        for (const SectionMatches& earlier : *matches_)
            keep_section(shown, earlier.section, earlier.items, query);
    } else {
        std::vector<std::size_t> every;
        std::size_t start = 0;
        std::vector<ItemSection> runs = section_runs();
        for (std::size_t s = 0; s < runs.size(); ++s) {
            every.resize(runs[s].count);
            std::iota(every.begin(), every.end(), start);
            keep_section(shown, s, every, query);
            start += runs[s].count;
        }
    }
    matches_ = std::move(shown);
    last_query_ = std::move(query);
    return search_done();
}

// A section the search leaves without an item drops out of the list, so that the rows the list
// numbers are all shown (its first highlighted row among them); a list of one section keeps it,
// empty, as its only section.
void SearchableListAdapter::keep_section(std::vector<SectionMatches>& shown, std::size_t section,
                                         const std::vector<std::size_t>& candidates,
                                         std::string_view lowered_query) const {
    SectionMatches kept{.section = section, .items = {}};
    for (std::size_t i : candidates)
        if (item_holds(i, lowered_query))
            kept.items.push_back(i);
    if (!kept.items.empty() || sections_.empty())
        shown.push_back(std::move(kept));
}

void SearchableListAdapter::confirm(bool, kui::Window& window, kui::App& app) {
    if (!highlighted_)
        return;
    if (std::optional<std::size_t> row = item_row(*highlighted_))
        (*on_confirm)(items[*row], window, app);
}

void SearchableListAdapter::cancel(kui::Window& window, kui::App& app) {
    (*on_cancel)(window, app);
}

namespace {

// A plain choice keeps its whole text on its row's one line: it neither wraps over the rows
// around it nor ends in an ellipsis; what runs past the popup is clipped by the row itself.
kui::Div one_line(const kui::SharedString& text) {
    auto line = kui::div();
    line.min_w(kui::px(0)).flex_grow(1).whitespace_nowrap().child(kui::text(text));
    return line;
}

}  // namespace

std::size_t SearchableListAdapter::items_count(std::size_t section, kui::App&) const {
    if (background_search && background_matches_)
        return section == 0 ? background_matches_->size() : 0;
    if (matches_)
        return section < matches_->size() ? (*matches_)[section].items.size() : 0;
    std::vector<ItemSection> runs = section_runs();
    return section < runs.size() ? runs[section].count : 0;
}

std::optional<kui::AnyElement> SearchableListAdapter::render_section_header(std::size_t section,
                                                                            kui::Window& window,
                                                                            kui::App& app) const {
    section = section_of(section);
    if (section >= sections_.size() || !sections_[section].header)
        return std::nullopt;
    auto header = kui::div();
    header.px(kui::rems(4.f / 14))
        .py(kui::rems(2.f / 14))
        .whitespace_nowrap()  // the list measures its rows at their narrowest
        .child(Label(sections_[section].header->view()).render(window, app));
    return kui::into_any(std::move(header));
}

kui::AnyElement SearchableListAdapter::render_item(IndexPath index, bool highlighted,
                                                   kui::Window& window, kui::App& app) const {
    std::optional<std::size_t> row = item_row(index);
    if (!row)
        return kui::AnyElement();
    // Unique within its row's container, which carries the full position.
    Icon mark = check_icon ? *check_icon : Icon(IconName::path(list_item_check_icon));
    kui::ElementId id = row_ids && *row < row_ids->size()
                            ? kui::ElementId(kui::SharedString((*row_ids)[*row]))
                            : kui::ElementId(kui::SharedString("searchable-list-item"), index.row);
    return kui::into_any(SearchableListItemElement(std::move(id))
                             .check_icon(std::move(mark))
                             .selected(highlighted)
                             .checked(*row_checked(index))
                             .child(row_content(*row, window, app)));
}

kui::AnyElement SearchableListAdapter::row_content(std::size_t item, kui::Window& window,
                                                   kui::App& app) const {
    if (row_element)
        return (*row_element)(item, window, app);
    if (title_element)
        return (*title_element)(item, window, app);
    return kui::into_any(one_line(items[item]));
}

}  // namespace orsolt::ui
