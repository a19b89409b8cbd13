/*
 * Holds a page either as one JSON document or as a head with its rows and its column's rows kept
 * apart, and gives it back as a document or as compact text. The text is written straight from the
 * parts, without assembling the document first.
 */
#include "kelvanor-desk-model/persistence/page_form.hpp"

#include "persistence/json_parts_text.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::string_view rows_key = "rows";
constexpr std::string_view column_key = "column";

void append_rows(std::string& out, const std::vector<PageForm::Row>& rows) {
    append_array_of(out, rows, [](std::string& text, const PageForm::Row& row) {
        telemetry::json::append_json(text, *row);
    });
}

void put_rows(Json& held, const std::vector<PageForm::Row>& rows) {
    // push_back turns a null value into an array, so the head may hold null or an array here; rows
    // are added after any already present.
    for (const PageForm::Row& row : rows)
        held.push_back(*row);
}

}  // namespace

PageForm::PageForm(Json whole) : head_(std::move(whole)) {}

PageForm::PageForm(Json head, std::vector<Row> rows, std::vector<Row> column_rows)
    : head_(std::move(head)),
      rows_(std::move(rows)),
      column_rows_(std::move(column_rows)),
      rows_apart_(true) {}

const Json& PageForm::whole() const {
    if (!rows_apart_)
        return head_;
    // Assembled on first use and only once, even with concurrent callers; later calls return the
    // same object.
    std::call_once(assembled_, [this] {
        whole_ = head_;
        // Skipped when empty, because indexing would add a "rows" key that the head may not have.
        if (!rows_.empty())
            put_rows(whole_[rows_key], rows_);
        if (!column_rows_.empty())
            put_rows(whole_[column_key][rows_key], column_rows_);
    });
    return whole_;
}

void PageForm::append_text(std::string& out) const {
    if (!rows_apart_) {
        telemetry::json::append_json(out, head_);
        return;
    }
    // Only the page's own "rows" and its column's "rows" are held apart; a "rows" key deeper in
    // the page is written as it stands.
    auto append_column = [this](std::string& text, std::string_view key, const Json& value) {
        if (key == rows_key)
            append_rows(text, column_rows_);
        else
            telemetry::json::append_json(text, value);
    };
    // Only members present in head_ are visited, so it must keep a "rows" entry for rows held
    // apart. That entry must be empty for both forms to agree: here it is replaced, while whole()
    // appends to it.
    append_object_by(out, head_, [&](std::string& text, std::string_view key, const Json& value) {
        if (key == rows_key && !rows_.empty())
            append_rows(text, rows_);
        else if (key == column_key && !column_rows_.empty())
            append_object_by(text, value, append_column);
        else
            telemetry::json::append_json(text, value);
    });
}

}  // namespace kelvanor::desk
