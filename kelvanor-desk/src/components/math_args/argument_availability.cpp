#include "kelvanor-desk/components/math_args/argument_availability.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

namespace ts = telemetry::scripting;

void request_availability(const kui::Entity<Availability>& availability, std::uint64_t generation,
                          AvailabilityComputation compute, kui::App& app) {
    app.update(availability, [&](Availability& state, kui::Context<Availability>&) {
        state.generation = generation;
        state.pending = true;
        state.entries.reset();
    });
    // Earlier requests run to their end; only the newest one's answers are kept.
    kui::App* owner = &app;
    app.foreground()
        .spawn([owner, weak = availability.downgrade(), generation,
                compute = std::move(compute)]() -> kui::Task<void> {
            co_await owner->foreground().timer(availability_delay);
            AvailabilityEntries entries = co_await owner->background().compute(compute);
            (void)owner->update(weak, [&](Availability& state, kui::Context<Availability>& cx) {
                state.pending = false;
                if (state.generation != generation)
                    return;
                state.entries = std::move(entries);
                cx.notify();
            });
        })
        .detach();
}

AvailabilityComputation channel_argument_availability(ts::ScriptInputDecl input,
                                                      std::optional<ts::Channel> binding,
                                                      std::vector<telemetry::TelemetryFile> sources,
                                                      bool reference_available) {
    return [input = std::move(input), binding = std::move(binding), sources = std::move(sources),
            reference_available] {
        AvailabilityEntries entries;
        entries.reserve(sources.size());
        for (const telemetry::TelemetryFile& source : sources) {
            const ts::FileOutingView outing(source);
            const ts::ResolvedChannelInput resolved = ts::resolve_channel_input(
                input, binding ? &*binding : nullptr, outing, reference_available);
            if (resolved.result)
                entries.push_back({.available = true});
            else
                entries.push_back({.available = false, .error = resolved.result.error()});
        }
        return entries;
    };
}

std::optional<std::string> unavailable_sources_text(const AvailabilityEntries& entries) {
    const auto missing = std::count_if(entries.begin(), entries.end(),
                                       [](const AvailabilityEntry& e) { return !e.available; });
    if (missing == 0)
        return std::nullopt;
    std::string reason = "Unavailable";
    for (const AvailabilityEntry& entry : entries) {
        if (!entry.available && entry.error && !entry.error->empty()) {
            reason = *entry.error;
            break;
        }
    }
    return fmt::format("Unavailable for {}/{} selected sources: {}", missing, entries.size(),
                       reason);
}

}  // namespace kelvanor::desk
