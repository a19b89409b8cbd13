#include "kelvanor-desk/orsolt_cloud/upload_search_select.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "orsolt-ui/select/select_element.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

kui::Entity<UploadSearchSelect> UploadSearchSelect::create(std::string search_placeholder,
                                                           kui::Window& window, kui::App& app) {
    auto select =
        app.new_entity<orsolt::ui::SelectState>([&](kui::Context<orsolt::ui::SelectState>& cx) {
            return orsolt::ui::SelectState::make({}, std::nullopt, window, cx);
        });
    return app.new_entity<UploadSearchSelect>([&](kui::Context<UploadSearchSelect>& cx) {
        UploadSearchSelect selector(std::move(search_placeholder), window.handle(), select);
        auto weak = cx.weak_entity();
        app.update(
            select, [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                s.set_owner_search(
                    [weak](const std::string& query, kui::App& a) {
                        (void)a.update(
                            weak, [&](UploadSearchSelect& u, kui::Context<UploadSearchSelect>& c) {
                                u.search(query, c);
                            });
                    },
                    scx);
            });
        // The committed row names the option among those shown when it was chosen.
        selector.subscriptions_.push_back(cx.subscribe<orsolt::ui::SelectEvent>(
            select, [](UploadSearchSelect& u, const kui::Entity<orsolt::ui::SelectState>& from,
                       const orsolt::ui::SelectEvent&, kui::Context<UploadSearchSelect>& c) {
                const auto& committed = c.app().read(from).selected_values;
                u.chosen_.reset();
                if (!committed.empty() && committed.front().item < u.shown_.size())
                    u.chosen_ = u.shown_[committed.front().item];
                c.emit(UploadChoiceChanged{});
                c.notify();
            }));
        auto redraw = [](UploadSearchSelect&, const auto&, kui::Context<UploadSearchSelect>& c) {
            c.notify();
        };
        selector.subscriptions_.push_back(cx.observe(select, redraw));
        selector.subscriptions_.push_back(cx.observe(select.read(app).list, redraw));
        return selector;
    });
}

void UploadSearchSelect::set_options(std::vector<CloudSelectOption> options,
                                     kui::Context<UploadSearchSelect>& cx) {
    given_ = options;
    options_ = std::move(options);
    // Searched by the cloud, a choice made on another page or before the search stays offered.
    if (remote_search_ && chosen_ && !chosen_->value.empty() &&
        std::ranges::none_of(options_,
                             [&](const CloudSelectOption& o) { return o.value == chosen_->value; }))
        options_.insert(options_.begin() + (options_.empty() ? 0 : 1), *chosen_);
    narrow(cx);
    std::optional<std::size_t> row;
    if (!chosen_) {
        // Nothing chosen is the first option when it stands for none ("No event"): the field
        // names it rather than asking for a choice.
        if (shown_.empty() || !shown_.front().value.empty())
            return;
        row = 0;
    } else if (remote_search_) {
        // The closed field goes on naming the choice at its new row.
        const auto at = std::ranges::find_if(
            shown_, [&](const CloudSelectOption& o) { return o.value == chosen_->value; });
        if (at != shown_.end())
            row = static_cast<std::size_t>(at - shown_.begin());
    } else {
        return;
    }
    cx.app().update(select_,
                    [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                        s.show_value(row, scx);
                    });
}

void UploadSearchSelect::search(std::string query, kui::Context<UploadSearchSelect>& cx) {
    if (query == query_)
        return;
    query_ = std::move(query);
    if (remote_search_) {
        // The earlier page's choices go at once: until the searched page comes, the list offers
        // its first choice and the choice kept.
        if (!given_.empty())
            set_options({given_.front()}, cx);
        return remote_search_(query_, cx.app());
    }
    narrow(cx);
}

void UploadSearchSelect::drop_choice(kui::Context<UploadSearchSelect>& cx) {
    chosen_.reset();
    set_options(std::vector<CloudSelectOption>(given_), cx);
}

void UploadSearchSelect::clear(kui::Context<UploadSearchSelect>& cx) {
    given_.clear();
    options_.clear();
    chosen_.reset();
    // The query goes first, so that the emptied field's own search finds nothing to ask.
    query_.clear();
    if (kui::Window* window = cx.app().find_window(window_))
        cx.app().update(cx.app().read(select_).list,
                        [&](orsolt::ui::SelectList& list, orsolt::ui::SelectList::Cx& lcx) {
                            list.clear_search(*window, lcx);
                        });
    narrow(cx);
    cx.app().update(select_,
                    [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                        s.show_value(std::nullopt, scx);
                    });
}

void UploadSearchSelect::set_scoped(bool scoped, kui::Context<UploadSearchSelect>& cx) {
    scoped_ = scoped;
    cx.notify();
}

void UploadSearchSelect::announce_choice(kui::Context<UploadSearchSelect>& cx) {
    cx.emit(UploadChoiceChanged{});
}

void UploadSearchSelect::choose(std::size_t row, kui::Context<UploadSearchSelect>& cx) {
    if (row >= shown_.size())
        return;
    chosen_ = shown_[row];
    cx.app().update(select_,
                    [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                        s.show_value(row, scx);
                    });
    cx.emit(UploadChoiceChanged{});
    cx.notify();
}

void UploadSearchSelect::narrow(kui::Context<UploadSearchSelect>& cx) {
    shown_.clear();
    std::vector<kui::SharedString> titles;
    for (const CloudSelectOption& option : options_) {
        if (!remote_search_ && !option.matches(query_))
            continue;
        shown_.push_back(option);
        titles.emplace_back(option.label);
    }
    cx.app().update(select_,
                    [&](orsolt::ui::SelectState& s, kui::Context<orsolt::ui::SelectState>& scx) {
                        s.set_items(std::move(titles), scx);
                    });
    show_option_looks(cx.app());
    cx.notify();
}

// The rows and the closed field draw each option as a cloud option: its avatar, when it has one
// (teams, users, drivers), before its label. Rows are checked by their options' values.
void UploadSearchSelect::show_option_looks(kui::App& app) {
    app.update(app.read(select_).list, [&](orsolt::ui::SelectList& list, auto&) {
        list.delegate.title_element = option_title_renderer(shown_);
        list.delegate.check_values = option_check_values(shown_);
    });
}

kui::AnyElement UploadSearchSelect::render(kui::Window& window,
                                           kui::Context<UploadSearchSelect>& cx) {
    return orsolt::ui::SelectElement{
        .state = select_,
        .id = kui::ElementId(kui::SharedString("upload-selector"), select_.id()),
        .disabled = !scoped_,
        .search_placeholder = kui::SharedString(search_placeholder_)}
        .render(window, cx.app());
}

}  // namespace kelvanor::desk
