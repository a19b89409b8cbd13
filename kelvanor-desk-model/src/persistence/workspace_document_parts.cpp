#include "kelvanor-desk-model/persistence/workspace_document_parts.hpp"

#include "persistence/json_parts_text.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::string_view layout_key = "layout";
constexpr std::string_view pages_key = "pages";

void append_pages(std::string& out, const std::vector<WorkspaceDocument::Page>& pages) {
    append_array_of(out, pages, [](std::string& text, const WorkspaceDocument::Page& page) {
        page->append_text(text);
    });
}

}  // namespace

WorkspaceDocument::WorkspaceDocument(Json whole) : rest_(std::move(whole)) {}

WorkspaceDocument::WorkspaceDocument(Json rest, std::vector<Page> pages)
    : rest_(std::move(rest)), pages_(std::move(pages)), pages_apart_(true) {}

const Json& WorkspaceDocument::whole() const {
    if (!pages_apart_)
        return rest_;
    std::call_once(assembled_, [this] {
        whole_ = rest_;
        put_pages_in_layout(whole_, pages_);
    });
    return whole_;
}

void put_pages_in_layout(Json& document, const std::vector<WorkspaceDocument::Page>& pages) {
    Json& held = document[layout_key][pages_key];
    for (const WorkspaceDocument::Page& page : pages)
        held.push_back(page->whole());
}

std::string WorkspaceDocument::text() const {
    if (!pages_apart_)
        return telemetry::json::write_json(rest_);
    std::string out;
    auto append_layout = [this](std::string& text, std::string_view key, const Json& value) {
        if (key == pages_key)
            append_pages(text, pages_);
        else
            telemetry::json::append_json(text, value);
    };
    append_object_by(out, rest_, [&](std::string& text, std::string_view key, const Json& value) {
        if (key == layout_key)
            append_object_by(text, value, append_layout);
        else
            telemetry::json::append_json(text, value);
    });
    return out;
}

}  // namespace kelvanor::desk
