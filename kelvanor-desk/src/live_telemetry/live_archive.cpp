/*
 * Lets a live stream be kept as a source among the telemetry sources the process has installed.
 * One mutex-guarded registry holds those sources; opening an archive looks them up and registers a
 * new source described by the stream's header, and starting the archive offers that header as its
 * first bytes. A step that cannot go on answers with null, nullopt or an empty receipt, so the
 * caller can carry on without an archive.
 */
#include "kelvanor-desk/live_telemetry/live_archive.hpp"

#include <spdlog/spdlog.h>

#include "telemetry-lib/recorded/recorded_channel_catalog.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

struct ArchiveRegistry {
    std::mutex mutex;
    // Held weakly, so the registry never keeps the sources alive: once their last owner lets go,
    // lookups give null even while installed is still true.
    std::weak_ptr<application::TelemetrySources> sources;
    bool installed = false;
};

ArchiveRegistry& registry() {
    static ArchiveRegistry the_registry;
    return the_registry;
}

// The caller gets a strong reference, so the sources stay alive for its work after the mutex is
// released.
std::shared_ptr<application::TelemetrySources> registered_sources() {
    ArchiveRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.installed ? r.sources.lock() : nullptr;
}

}  // namespace

void install_live_archive_registry(const std::shared_ptr<application::TelemetrySources>& sources) {
    ArchiveRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources = sources;
    // Installing null has the same effect as uninstalling.
    r.installed = sources != nullptr;
}

void uninstall_live_archive_registry() {
    ArchiveRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources.reset();
    r.installed = false;
}

std::shared_ptr<application::TelemetrySources> live_archive_sources() {
    return registered_sources();
}

ArchiveReceipt LiveArchive::offer(std::vector<std::uint8_t> bytes) {
    // Offers from several threads go to the producer one at a time.
    std::lock_guard lock(mutex_);
    auto ticket = producer_.offer(std::move(bytes));
    if (!ticket)
        return {};  // the archive is incomplete now; the stream goes on
    return ArchiveReceipt(std::move(*ticket));
}

std::shared_ptr<LiveArchive> open_live_archive(const telemetry::AklnStreamHeader& header) {
    auto sources = registered_sources();
    if (!sources)
        return nullptr;
    application::Json description = telemetry::akln_stream_header_to_json(header);
    if (!description.is_object())
        return nullptr;
    description["channel_catalog"] = telemetry::recorded_channel_catalog(header, nullptr);
    auto registered = sources->register_live_source(std::move(description));
    if (!registered) {
        spdlog::warn("A live stream is not offered to the assistant: {}",
                     registered.error().message);
        return nullptr;
    }
    return std::make_shared<LiveArchive>(
        std::move(registered->producer),
        std::make_shared<LiveSourceRecord>(std::move(registered->handle)));
}

std::optional<LiveArchiveState> start_live_archive(const std::shared_ptr<LiveArchive>& archive,
                                                   const telemetry::AklnStreamHeader& header) {
    if (!archive)
        return std::nullopt;
    auto encoded = telemetry::encode_frame(header, 0);
    if (!encoded)
        return std::nullopt;
    // The header goes in before the state is handed out, so a caller that sends frames through the
    // returned state has them follow the header.
    ArchiveReceipt receipt = archive->offer(std::move(*encoded));
    if (!receipt)
        return std::nullopt;
    return LiveArchiveState{.archive = archive, .header_receipt = std::move(receipt)};
}

}  // namespace kelvanor::desk::live_telemetry
