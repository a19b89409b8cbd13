/*
 * Prepares a native import off the UI thread: a coroutine spawned on the host's executor awaits
 * the result and posts it to the app's foreground, where done runs. The bridge global is read only
 * before the spawn, and the job takes its own copy of the analysis service along.
 */
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/files_panel/native_import.hpp"

namespace kelvanor::desk {

void start_native_import(kui::App& app, NativeImportRequest request, NativeImportDone done) {
    const auto* bridge = app.try_global<ApplicationBridge>();
    if (!bridge || !bridge->analysis || !bridge->host) {
        // Here done runs before this function returns, so a caller must be ready for it during the
        // call.
        done(std::unexpected(application::ApplicationError::make(
            application::ErrorCode::unavailable, "The analysis worker is not available.")));
        return;
    }
    auto job = [&app, service = *bridge->analysis, request = std::move(request),
                done = std::move(done)]() mutable -> application::Task<void> {
        auto prepared =
            std::make_shared<std::expected<PreparedNativeImport, application::ApplicationError>>(
                co_await prepare_native_import(service, application::Uuid::nil(),
                                               std::move(request)));
        app.foreground().post(
            [prepared, done = std::move(done)]() mutable { done(std::move(*prepared)); });
    };
    asio::co_spawn(bridge->host->executor(), std::move(job), asio::detached);
}

}  // namespace kelvanor::desk
