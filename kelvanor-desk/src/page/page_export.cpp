/*
 * Writes a page's saved record to a JSON file, either directly or as an export that does the
 * writing in the background. The export first takes the record from the live page, then writes it
 * on a background task and posts the result to the foreground, where the folder is remembered or
 * the error logged before the caller's callback runs.
 */
#include "kelvanor-desk/page/page_export.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

constexpr std::string_view page_log_target = "kelvanor_desk::telemetry::page";

void finish_export(kui::App& app, const std::filesystem::path& path,
                   const std::expected<void, std::string>& written,
                   const std::function<void(std::expected<void, std::string>)>& done) {
    if (!written) {
        telemetry::module_logger(page_log_target)
            ->error("Failed to export page: {}", written.error());
    } else if (app.has_global<LastUsedFolders>()) {
        LastUsedFolders::remember(app, LastUsedFolderKind::Layout, path);
    }
    if (done)
        done(written);
}

}  // namespace

std::string page_file_text(const application::records::pages::PersistedTelemetryPage& page) {
    // The file holds an array with a single record in it, not a bare object.
    application::Json file = application::Json::array();
    file.push_back(application::write_value<application::Record<PersistedTelemetryPage>>(page));
    return telemetry::json::write_json(file, {.indent = 2});
}

std::expected<void, std::string> write_page_file(
    const application::records::pages::PersistedTelemetryPage& page,
    const std::filesystem::path& path) {
    return write_file_atomically(path, page_file_text(page));
}

std::string suggested_page_file_name(const TelemetryPage& page) {
    const auto name = sanitize_file_name(page.name);
    // An empty result means that no usable name was left after sanitizing; the extension is not
    // returned alone.
    return name ? *name + "." + std::string(page_file_extension) : std::string();
}

void export_page_to(const kui::WeakEntity<TelemetryPage>& page, std::filesystem::path path,
                    kui::App& app, std::function<void(std::expected<void, std::string>)> done) {
    auto live = page.upgrade();
    // With the page gone nothing is written, and the callback is not called either.
    if (!live)
        return;
    // Taken before the background task starts, so the task works on its own record and does not
    // read the page while it may be changing.
    auto record = live->read(app).to_persisted(app);
    // Only the address is carried along, so the app must outlive the task and the posted result.
    kui::App* owner = &app;
    app.background().run([record = std::move(record), path, owner, done = std::move(done)] {
        auto written = write_page_file(record, path);
        owner->foreground().post([owner, path, written = std::move(written), done] {
            finish_export(*owner, path, written, done);
        });
    });
}

}  // namespace kelvanor::desk
