#pragma once
// A workspace document as the store keeps it. A save on the UI thread must not copy every page:
// each page view keeps its saved form (a PageForm), unchangeable and shared, and a document made
// by a save holds those forms as they are, beside the rest of the document. The writer writes the
// text of the whole document straight from these parts, and the whole document is put together only
// when someone reads it (opening or duplicating the workspace again), once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"

namespace kelvanor::desk {

class WorkspaceDocument {
  public:
    using Page = std::shared_ptr<const PageForm>;

    // A document held whole: read from a file, or made without page views.
    explicit WorkspaceDocument(application::Json whole);
    // A document whose layout's pages are held apart: `rest` is the document with an empty
    // "pages" array in its "layout" object, and `pages` are the pages in their order.
    WorkspaceDocument(application::Json rest, std::vector<Page> pages);

    WorkspaceDocument(const WorkspaceDocument&) = delete;
    WorkspaceDocument& operator=(const WorkspaceDocument&) = delete;

    // The whole document; put together at the first call, from any thread, then kept.
    const application::Json& whole() const;
    // The compact text of the whole document (as the JSON writer writes `whole()`), written
    // without putting the document together.
    std::string text() const;

  private:
    application::Json rest_;
    std::vector<Page> pages_;
    bool pages_apart_ = false;
    mutable std::once_flag assembled_;
    mutable application::Json whole_;
};

// Appends copies of the whole pages to the "pages" array of the document's "layout".
void put_pages_in_layout(application::Json& document,
                         const std::vector<WorkspaceDocument::Page>& pages);

}  // namespace kelvanor::desk
