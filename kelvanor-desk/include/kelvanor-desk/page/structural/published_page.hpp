#pragma once
// A live page as the workspace publishes it to the assistant side: identity, name, row count,
// settings, the flat layout items of its rows and of its side column, whether it is empty and
// which item is expanded. The structural commands read and rebuild this form. The record is
// taken on the UI thread and written wherever the publication is written.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {
struct TelemetryPage;
}

namespace kelvanor::desk::structural {

application::records::workspace::PublishedPage published_page_record(const TelemetryPage& page,
                                                                     const kui::App& app);
application::Json write_published_page(const application::records::workspace::PublishedPage& page);
// A page's published view read back as the record it was written from; the record reader's error
// when it does not read as one.
std::expected<application::records::workspace::PublishedPage, application::ApplicationError>
decode_published_page(const application::Json& view);

}  // namespace kelvanor::desk::structural
