#include "kelvanor-desk/files_panel/load_remembered.hpp"

#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {

namespace {

using Opened = std::expected<telemetry::FileHandle, std::string>;

// On the pool: the file as it reads, or as the configuration binds it.
Opened open_file(const std::filesystem::path& path) {
    auto opened = telemetry::open_telemetry_file(path);
    if (!opened)
        return std::unexpected(opened.error().text());
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
}

Opened configured(const telemetry::Configuration& configuration,
                  const telemetry::FileHandle& file) {
    auto applied = telemetry::apply_configuration(configuration, *file);
    if (!applied)
        return std::unexpected(applied.error().message);
    return std::make_shared<const telemetry::TelemetryFile>(std::move(*applied));
}

void add_configured(kui::App& app, telemetry::FileHandle file, std::filesystem::path path,
                    LoadFileDone done) {
    const ChannelChoices choices = initial_channel_choices(*file, /*apply_remembered=*/true, app);
    if (!choices.complete())
        return add_telemetry_outing(app, std::move(file), std::move(path), std::move(done));
    app.background().run([&app, configuration = choices.configuration(), file = std::move(file),
                          path = std::move(path), done = std::move(done)]() mutable {
        auto result = std::make_shared<Opened>(configured(configuration, file));
        app.foreground().post(
            [&app, result, path = std::move(path), done = std::move(done)]() mutable {
                if (!*result) {
                    if (done)
                        done(std::unexpected(std::move(result->error())));
                    return;
                }
                add_telemetry_outing(app, std::move(**result), std::move(path), std::move(done));
            });
    });
}

// On the pool: the file as the saved configuration binds it, or none when it no longer fits the
// file (its channels changed) and the file is loaded as remembered instead.
std::optional<telemetry::FileHandle> configured_as_saved(
    const telemetry::Configuration& configuration, const telemetry::FileHandle& file) {
    if (!needs_channel_configuration(*file))
        return std::nullopt;
    auto applied = configured(configuration, file);
    return applied ? std::optional(std::move(*applied)) : std::nullopt;
}

// A file that needs its channels configured goes to the offer when there is one.
void add_unconfigured(kui::App& app, telemetry::FileHandle file, std::filesystem::path path,
                      LoadFileDone done, const OfferChannelConfiguration& offer) {
    if (offer)
        return offer(std::move(file), std::move(path), app);
    add_configured(app, std::move(file), std::move(path), std::move(done));
}

}  // namespace

void load_telemetry_file_with_configuration(kui::App& app, std::filesystem::path path,
                                            telemetry::Configuration configuration,
                                            LoadFileDone done, OfferChannelConfiguration offer) {
    app.background().run([&app, path = std::move(path), configuration = std::move(configuration),
                          done = std::move(done), offer = std::move(offer)]() mutable {
        auto opened = std::make_shared<Opened>(open_file(path));
        std::optional<telemetry::FileHandle> bound;
        if (*opened)
            bound = configured_as_saved(configuration, **opened);
        app.foreground().post([&app, opened, bound = std::move(bound), path = std::move(path),
                               done = std::move(done), offer = std::move(offer)]() mutable {
            if (!*opened) {
                if (done)
                    done(std::unexpected(std::move(opened->error())));
                return;
            }
            if (bound)
                return add_telemetry_outing(app, std::move(*bound), std::move(path),
                                            std::move(done));
            if (!needs_channel_configuration(***opened))
                return add_telemetry_outing(app, std::move(**opened), std::move(path),
                                            std::move(done));
            add_unconfigured(app, std::move(**opened), std::move(path), std::move(done), offer);
        });
    });
}

void load_telemetry_file_as_remembered(kui::App& app, std::filesystem::path path, LoadFileDone done,
                                       OfferChannelConfiguration offer) {
    app.background().run(
        [&app, path = std::move(path), done = std::move(done), offer = std::move(offer)]() mutable {
            auto opened = std::make_shared<Opened>(open_file(path));
            app.foreground().post([&app, opened, path = std::move(path), done = std::move(done),
                                   offer = std::move(offer)]() mutable {
                if (!*opened) {
                    if (done)
                        done(std::unexpected(std::move(opened->error())));
                    return;
                }
                if (!needs_channel_configuration(***opened))
                    return add_telemetry_outing(app, std::move(**opened), std::move(path),
                                                std::move(done));
                add_unconfigured(app, std::move(**opened), std::move(path), std::move(done), offer);
            });
        });
}

}  // namespace kelvanor::desk
