#pragma once
// Exporting a page to a page file: a JSON array holding the page's saved record, indented by two
// spaces. The file is written off the UI thread, atomically; a failure is logged and the user is
// not interrupted. A successful export remembers the folder for the next page dialog.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct TelemetryPage;

inline constexpr std::string_view page_file_extension = "kpg";

// The text of a page file.
std::string page_file_text(const application::records::pages::PersistedTelemetryPage& page);
// Writes the page file, creating or replacing it; the error is the system's text.
std::expected<void, std::string> write_page_file(
    const application::records::pages::PersistedTelemetryPage& page,
    const std::filesystem::path& path);

// The name the save dialog suggests: the page name, with what a file name cannot hold replaced
// and its ends trimmed, and ".kpg"; empty (no suggestion) when nothing of the name remains.
std::string suggested_page_file_name(const TelemetryPage& page);

// Writes the page's current record to `path` in the background; `done` runs on the UI thread
// with the outcome (after the folder was remembered). A page closed meanwhile writes nothing.
void export_page_to(const kui::WeakEntity<TelemetryPage>& page, std::filesystem::path path,
                    kui::App& app,
                    std::function<void(std::expected<void, std::string>)> done = nullptr);

}  // namespace kelvanor::desk
