#pragma once
// A page's saved form as a save keeps it. A change of one row must not make the UI thread write
// the page's every row again: the form holds the page record without its rows (its head) and
// each row's form apart, unchangeable and shared, so that the next form of the page takes over
// the rows that did not change as they are. The text of the whole page is written straight from
// these parts, and the whole page is put together only when someone reads it, once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"

namespace kelvanor::desk {

class PageForm {
  public:
    using Row = std::shared_ptr<const application::Json>;

    // A page held whole: read from a file, or made without page views.
    explicit PageForm(application::Json whole);
    // A page whose rows are held apart. `head` is the page record as its writer writes it, with
    // an empty "rows" array where the page has rows and a "column" whose "rows" array is empty
    // where the side column has rows; `rows` and `column_rows` are the rows in their order.
    PageForm(application::Json head, std::vector<Row> rows, std::vector<Row> column_rows);

    PageForm(const PageForm&) = delete;
    PageForm& operator=(const PageForm&) = delete;

    // The whole page record; put together at the first call, from any thread, then kept.
    const application::Json& whole() const;
    // Appends the compact text of the whole page (as the JSON writer writes `whole()`), written
    // without putting the page together.
    void append_text(std::string& out) const;

    // The page record without the rows held apart (with none held apart, the whole record).
    const application::Json& head() const { return head_; }
    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<Row>& column_rows() const { return column_rows_; }

  private:
    application::Json head_;
    std::vector<Row> rows_;
    std::vector<Row> column_rows_;
    bool rows_apart_ = false;
    mutable std::once_flag assembled_;
    mutable application::Json whole_;
};

}  // namespace kelvanor::desk
