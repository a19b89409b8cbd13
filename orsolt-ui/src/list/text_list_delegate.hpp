/*
 * Keeps the full texts, a lower-cased copy in the same order, and a vector of indices naming the
 * rows now shown. A search rewrites only the indices; row count, row text and drawing all go
 * through them. Selection is stored separately and handed to the confirm and cancel callbacks.
 */
#pragma once
// A row delegate over a list of texts that filters by a case-blind substring: the list's sample
// rows for the gallery, the tests and the benchmarks.

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/list/index_path.hpp"
#include "orsolt-ui/list/unsectioned_rows.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orsolt::ui {

// Copies of a delegate share the two immutable text vectors but have their own shown rows and
// selection.
class TextListDelegate : public UnsectionedRows {
  public:
    explicit TextListDelegate(std::vector<std::string> texts)
        : texts_(std::make_shared<const std::vector<std::string>>(std::move(texts))) {
        // `folded_[i]` must stay the lower-cased form of `texts_[i]`, because `filter` searches
        // one and records indices for the other. Folding once here spares each search that work.
        auto lower = std::make_shared<std::vector<std::string>>();
        lower->reserve(texts_->size());
        for (const auto& t : *texts_)
            lower->push_back(lower_text(t));
        folded_ = std::move(lower);
        show_all();
    }

    // Both callbacks may be left empty; they are tested before each call.
    std::function<void(IndexPath, bool secondary)> on_confirm;
    std::function<void(std::optional<IndexPath>)> on_cancel;
    // Counts `perform_search` calls; calling `filter` directly leaves it alone.
    std::size_t searches = 0;

    // The text of a shown row.
    const std::string& text_at(std::size_t row) const { return (*texts_)[shown_[row]]; }
    std::size_t shown() const { return shown_.size(); }
    const std::optional<IndexPath>& selected() const { return selected_; }

    // The row is a place among the shown rows, not an index into the texts. A search leaves it as
    // it is, so the same number can then stand for another text.
    void set_selected_index(std::optional<IndexPath> index) { selected_ = index; }
    // The filtering is done by the time this returns; the task it hands back has no work of its
    // own.
    kui::Task<> perform_search(std::string query, kui::Window&, kui::App&) {
        ++searches;
        filter(query);
        return finished();
    }
    // Does nothing without a selection, whereas `cancel` calls back regardless and may pass an
    // empty optional.
    void confirm(bool secondary, kui::Window&, kui::App&) {
        if (on_confirm && selected_)
            on_confirm(*selected_, secondary);
    }
    void cancel(kui::Window&, kui::App&) {
        if (on_cancel)
            on_cancel(selected_);
    }
    std::size_t items_count(std::size_t, kui::App&) const { return shown_.size(); }
    // The row draws its own look: the selected colour while highlighted, the hover colour
    // under the pointer otherwise.
    kui::AnyElement render_item(IndexPath index, bool selected, kui::Window&, kui::App&) const {
        // A row index beyond the shown rows draws an empty row rather than reading out of range.
        kui::Div row = design::apply_type_spec(
            kui::div()
                .flex()
                .items_center()
                .w_full()
                .h(kui::rems(design::design_geometry("menu_row")))
                .px(kui::rems(design::design_geometry("menu_padding_x")))
                // Rows are laid out on their own, outside the text colour of the list's box.
                .text_color(design::design_color("foreground"))
                .child(kui::text(index.row < shown_.size() ? text_at(index.row) : std::string())),
            design::TypeRole::T1);
        if (selected)
            return kui::into_any(std::move(row).bg(design::design_color("selected")));
        return kui::into_any(list_row_hover(std::move(row)));
    }
    kui::AnyElement render_empty(kui::Window&, kui::App&) const {
        return kui::into_any(kui::div()
                                 .p(kui::rems(8.f / 14))
                                 .text_color(design::design_color("muted"))
                                 .child(kui::text("No matches")));
    }

    // Keeps the rows whose text holds `query`, ignoring case.
    void filter(const std::string& query) {
        // An empty needle would match every text anyway; this skips the scan.
        if (query.empty())
            return show_all();
        // The query must be folded by the same function as the texts. With "Apple", "Banana" and
        // "Grape", the query "AP" becomes "ap" and leaves `shown_` as {0, 2}, so shown row 1 is
        // "Grape".
        std::string needle = lower_text(query);
        shown_.clear();
        const auto& folded = *folded_;
        // Scans all the texts, not the previous result, so shortening the query brings rows back.
        // Matches keep the original order.
        for (std::size_t i = 0; i < folded.size(); ++i)
            if (folded[i].find(needle) != std::string::npos)
                shown_.push_back(static_cast<std::uint32_t>(i));
    }

  private:
    // A separate coroutine, so that `perform_search` itself is a plain function and filters at the
    // call.
    static kui::Task<> finished() { co_return; }
    void show_all() {
        shown_.resize(texts_->size());
        for (std::size_t i = 0; i < shown_.size(); ++i)
            shown_[i] = static_cast<std::uint32_t>(i);
    }

    std::shared_ptr<const std::vector<std::string>> texts_;
    std::shared_ptr<const std::vector<std::string>> folded_;
    // Indices are 32-bit, which bounds the number of texts to what that type can count.
    std::vector<std::uint32_t> shown_;
    std::optional<IndexPath> selected_;
};

}  // namespace orsolt::ui
