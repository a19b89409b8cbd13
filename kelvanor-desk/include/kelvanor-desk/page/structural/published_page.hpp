#pragma once
// A live page as the workspace publishes it to the assistant side: identity, name, row count,
// settings, the flat layout items of its rows and of its side column, whether it is empty and
// which item is expanded. The structural commands read and rebuild this form.

#include "kelvanor-application/json.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {
struct TelemetryPage;
}

namespace kelvanor::desk::structural {

application::Json published_page_element(const TelemetryPage& page, const kui::App& app);

}  // namespace kelvanor::desk::structural
