/*
 * Brings a telemetry file into the app with its channels configured, either from a configuration
 * handed in or from remembered choices. The file is read first, and a failed read ends in `done`
 * alone. Applying a configuration runs on the background pool and its outcome is posted to the
 * foreground, where the outing joins. A handed-in configuration that yields nothing usable falls
 * back to the remembered route, which joins the file as read, hands it to the offer or applies the
 * remembered choices.
 */
#include "kelvanor-desk/files_panel/load_remembered.hpp"

#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/worker_file_read.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::desk {

namespace {

using Opened = std::expected<telemetry::FileHandle, std::string>;

// Builds a new file object and leaves the one passed in unchanged, so a caller can still fall back
// to the file as read. On failure only the message text of the error is kept.
Opened configured(const telemetry::Configuration& configuration,
                  const telemetry::FileHandle& file) {
    auto applied = telemetry::apply_configuration(configuration, *file);
    if (!applied)
        return std::unexpected(applied.error().message);
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*applied));
}

// The outing joins with the data it was given: the laps read with the file while that is the
// data as read, else laps found anew for the configured data.
void join_panel(kui::App& app, ReadTelemetryOuting read, telemetry::FileHandle file,
                std::filesystem::path path, LoadFileDone done) {
    // Storage identity, not equality of content, decides whether the laps found during the read
    // still belong to the data. Reusing them for a file with other storage would pair laps with
    // samples they were not cut from.
    if (file->storage() != read.file->storage())
        return add_telemetry_outing(app, std::move(file), std::move(path), std::move(done));
    LoadFileResult result = add_read_outing(app, std::move(read), std::move(path));
    if (done)
        done(std::move(result));
}

void add_configured(kui::App& app, ReadTelemetryOuting read, std::filesystem::path path,
                    LoadFileDone done) {
    // Incomplete choices are not an error here: the file then joins as it was read, without a
    // configuration applied.
    const ChannelChoices choices =
        initial_channel_choices(*read.file, /*apply_remembered=*/true, app);
    if (!choices.complete()) {
        // The handle is copied out before `read` is moved. Argument evaluation order is not fixed,
        // so naming `read.file` beside `std::move(read)` in one call could pass an emptied handle.
        telemetry::FileHandle file = read.file;
        return join_panel(app, std::move(read), std::move(file), std::move(path), std::move(done));
    }
    // Shared because two closures need the outing in turn: the pool reads its file, then the
    // foreground closure moves the whole outing out.
    auto held = std::make_shared<ReadTelemetryOuting>(std::move(read));
    // `app` is captured by reference here and in the posted closure, so it must outlive both
    // tasks.
    app.background().run([&app, configuration = choices.configuration(), held,
                          path = std::move(path), done = std::move(done)]() mutable {
        auto result = std::make_shared<Opened>(configured(configuration, held->file));
        app.foreground().post(
            [&app, held, result, path = std::move(path), done = std::move(done)]() mutable {
                // Here a configuration that fails to apply ends the load with its error, unlike a
                // saved one, which falls back to the remembered route.
                if (!*result) {
                    if (done)
                        done(std::unexpected(std::move(result->error())));
                    return;
                }
                join_panel(app, std::move(*held), std::move(**result), std::move(path),
                           std::move(done));
            });
    });
}

// On the pool: the file as the saved configuration binds it, or none when it no longer fits the
// file (its channels changed) and the file is loaded as remembered instead.
std::optional<telemetry::FileHandle> configured_as_saved(
    const telemetry::Configuration& configuration, const telemetry::FileHandle& file) {
    // A file that needs no channel configuration never gets the saved one, even if it would apply.
    if (!needs_channel_configuration(*file))
        return std::nullopt;
    auto applied = configured(configuration, file);
    // The error text is dropped: an empty optional covers both "not needed" and "does not fit",
    // and the caller treats them alike.
    return applied ? std::optional(std::move(*applied)) : std::nullopt;
}

// The file read as the worker reads it, then handed on; a failed read goes to `done`.
void read_then(kui::App& app, std::filesystem::path path, LoadFileDone done,
               std::function<void(ReadTelemetryOuting, std::filesystem::path, LoadFileDone)> then) {
    // `path` is copied for the read because the closure needs its own copy to hand on afterwards.
    read_telemetry_file(
        app, path,
        [path, done = std::move(done), then = std::move(then)](ReadTelemetryResult read) mutable {
            if (!read) {
                if (done)
                    done(std::unexpected(std::move(read.error())));
                return;
            }
            // Path, callback and outing are moved out, so this closure is good for a single call.
            then(std::move(*read), std::move(path), std::move(done));
        });
}

// A file that needs its channels configured goes to the offer when there is one.
void add_as_remembered(kui::App& app, ReadTelemetryOuting read, std::filesystem::path path,
                       LoadFileDone done, const OfferChannelConfiguration& offer) {
    if (!needs_channel_configuration(*read.file)) {
        telemetry::FileHandle file = read.file;
        return join_panel(app, std::move(read), std::move(file), std::move(path), std::move(done));
    }
    // The offer gets the file and `done`, but not the laps read with it; reporting completion
    // passes to the offer.
    if (offer)
        return offer(std::move(read.file), std::move(path), std::move(done), app);
    add_configured(app, std::move(read), std::move(path), std::move(done));
}

}  // namespace

// The saved configuration is tried before anything is asked: `offer` comes into play only if
// binding gives nothing and the file still needs its channels configured.
void load_telemetry_file_with_configuration(kui::App& app, std::filesystem::path path,
                                            telemetry::Configuration configuration,
                                            LoadFileDone done, OfferChannelConfiguration offer) {
    read_then(app, std::move(path), std::move(done),
              [&app, configuration = std::move(configuration), offer = std::move(offer)](
                  ReadTelemetryOuting read, std::filesystem::path path, LoadFileDone done) {
                  auto held = std::make_shared<ReadTelemetryOuting>(std::move(read));
                  app.background().run([&app, configuration, held, path = std::move(path),
                                        done = std::move(done), offer]() mutable {
                      auto bound = std::make_shared<std::optional<telemetry::FileHandle>>(
                          configured_as_saved(configuration, held->file));
                      app.foreground().post([&app, held, bound, path = std::move(path),
                                             done = std::move(done), offer]() mutable {
                          // The inner optional is tested, not the shared pointer, which is always
                          // set.
                          if (*bound)
                              return join_panel(app, std::move(*held), std::move(**bound),
                                                std::move(path), std::move(done));
                          add_as_remembered(app, std::move(*held), std::move(path), std::move(done),
                                            offer);
                      });
                  });
              });
}

// Takes the same route as a load whose saved configuration gave nothing, but without the pool step
// that tries one.
void load_telemetry_file_as_remembered(kui::App& app, std::filesystem::path path, LoadFileDone done,
                                       OfferChannelConfiguration offer) {
    read_then(app, std::move(path), std::move(done),
              [&app, offer = std::move(offer)](ReadTelemetryOuting read, std::filesystem::path path,
                                               LoadFileDone done) {
                  add_as_remembered(app, std::move(read), std::move(path), std::move(done), offer);
              });
}

}  // namespace kelvanor::desk
