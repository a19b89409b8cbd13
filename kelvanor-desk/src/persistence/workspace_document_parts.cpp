/*
 * Holds a workspace document either as one JSON value or as a remainder with its pages kept apart,
 * and gives it back as a value or as text. For the split form, whole() merges the pages in on
 * first use and keeps the result, while text() streams the pages straight into the output without
 * building the merged value.
 */
#include "kelvanor-desk/persistence/workspace_document_parts.hpp"

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::string_view layout_key = "layout";
constexpr std::string_view pages_key = "pages";

void append_pages(std::string& out, const std::vector<WorkspaceDocument::Page>& pages) {
    out += '[';
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            out += ',';
        telemetry::json::append_json(out, *pages[i]);
    }
    out += ']';
}

// Writes an object's members as the JSON writer does, handing the member of `key` to `special`.
template <typename Special>
void append_object(std::string& out, const Json& object, std::string_view key, Special special) {
    // The object is written in its own member order, and a missing `key` means `special` is never
    // called.
    out += '{';
    bool first = true;
    for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
        if (!first)
            out += ',';
        first = false;
        telemetry::json::append_json_string(out, name);
        out += ':';
        if (name == key)
            special(value);
        else
            telemetry::json::append_json(out, value);
    }
    out += '}';
}

}  // namespace

WorkspaceDocument::WorkspaceDocument(Json whole) : rest_(std::move(whole)) {}

WorkspaceDocument::WorkspaceDocument(Json rest, std::vector<Page> pages)
    : rest_(std::move(rest)), pages_(std::move(pages)), pages_apart_(true) {}

const Json& WorkspaceDocument::whole() const {
    if (!pages_apart_)
        return rest_;
    // The merge happens once, even when several threads ask together. The result is kept, so rest_
    // and pages_ must not change afterwards.
    std::call_once(assembled_, [this] {
        whole_ = rest_;
        put_pages_in_layout(whole_, pages_);
    });
    return whole_;
}

void put_pages_in_layout(Json& document, const std::vector<WorkspaceDocument::Page>& pages) {
    // Indexing creates a missing `layout` or `pages`, and the first push_back turns a null into an
    // array. Elements already in the list stay ahead of the added pages.
    Json& held = document[layout_key][pages_key];
    for (const WorkspaceDocument::Page& page : pages)
        held.push_back(*page);
}

std::string WorkspaceDocument::text() const {
    if (!pages_apart_)
        return telemetry::json::write_json(rest_);
    std::string out;
    // The pages are written only where rest_ already has a `pages` member inside `layout`; the
    // value held there is replaced by pages_.
    append_object(out, rest_, layout_key, [&](const Json& layout) {
        append_object(out, layout, pages_key, [&](const Json&) { append_pages(out, pages_); });
    });
    return out;
}

}  // namespace kelvanor::desk
