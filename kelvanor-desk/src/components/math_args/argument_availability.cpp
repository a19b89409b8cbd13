/*
 * Works out in which of the selected telemetry files a script argument's channel can be resolved,
 * and words the failures as a warning line. On each draw argument_availability compares the
 * selected files, the binding and the reference flag with those of its last request, and calls
 * request_availability only when they differ. That clears the shared Availability entity at once,
 * waits, runs the computation made by channel_argument_availability in the background and stores
 * the entries if no newer request was made meanwhile. The functions at the end read finished
 * entries and keep no state.
 */
#include "kelvanor-desk/components/math_args/argument_availability.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace ts = telemetry::scripting;

namespace {

constexpr float status_text_px = 11;

// What an argument's availability was computed from: the selected sources (by their files), the
// argument's binding and whether a reference lap is chosen.
struct AvailabilityInputs {
    // Addresses are only compared, never read through. Their order counts, so the same files
    // selected in another order make a new request.
    std::vector<const void*> sources;
    std::optional<ts::Channel> binding;
    bool reference = false;
    friend bool operator==(const AvailabilityInputs&, const AvailabilityInputs&) = default;
};

// Kept under "{field id}-availability" while the field is drawn.
struct AvailabilityField {
    kui::Entity<Availability> state;
    // Empty until the first request, so the first draw differs from any inputs and starts one.
    std::optional<AvailabilityInputs> requested{};
    // Goes up by one with each request and is copied into the Availability, where a finishing task
    // compares it with its own number.
    std::uint64_t generation = 0;
};

// The files of the selected laps' outings, each once, in selection order.
std::vector<telemetry::FileHandle> selected_sources(const kui::App& app) {
    std::vector<telemetry::FileHandle> files;
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return files;
    // Laps hold their outing weakly, so a lap whose outing is gone, or has no telemetry, adds
    // nothing.
    for (const SelectedLapEntry& entry : selection->entity.read(app).entries) {
        const auto outing = entry.lap.outing ? entry.lap.outing->upgrade() : std::nullopt;
        const telemetry::FileHandle file = outing ? outing->read(app).telemetry : nullptr;
        // Laps of one outing share its file: laps from files A, B, A give A, B.
        if (file && std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

}  // namespace

// Returns nothing from the moment the inputs change until the newest computation has finished, so
// a caller never shows old answers beside new inputs.
std::optional<AvailabilityEntries> argument_availability(const std::string& field_id,
                                                         const ts::ScriptInputDecl& input,
                                                         const std::optional<ts::Channel>& binding,
                                                         kui::Window& window, kui::App& app) {
    auto& field = window.element_state<AvailabilityField>(
        kui::ElementId(kui::SharedString(field_id + "-availability")),
        [&] { return AvailabilityField{.state = app.new_entity_with(Availability{})}; });
    const std::vector<telemetry::FileHandle> files = selected_sources(app);
    const auto* selection = app.try_global<SelectedLapsEntity>();
    AvailabilityInputs inputs{
        .sources = {},
        .binding = binding,
        .reference = selection != nullptr && selection->entity.read(app).reference.has_value()};
    std::vector<telemetry::TelemetryFile> sources;
    for (const telemetry::FileHandle& file : files) {
        inputs.sources.push_back(file.get());
        // The computation gets TelemetryFile objects of its own, because it runs later and off the
        // foreground, when the selection may already be another.
        sources.push_back(*file);
    }
    if (field.requested != inputs) {
        request_availability(
            field.state, ++field.generation,
            channel_argument_availability(input, binding, std::move(sources), inputs.reference),
            app);
        // Remembered so that the next draw with equal inputs starts nothing. Without it each frame
        // would clear the entries and begin again, and no answer would last.
        field.requested = std::move(inputs);
    }
    return field.state.read(app).entries;
}

// The caller must pass a higher generation for each request on the same entity. With a repeated
// number an older task could not be told from the newer one.
void request_availability(const kui::Entity<Availability>& availability, std::uint64_t generation,
                          AvailabilityComputation compute, kui::App& app) {
    // Done before the wait, so answers to the former inputs disappear at once instead of staying
    // through the delay.
    app.update(availability, [&](Availability& state, kui::Context<Availability>&) {
        state.generation = generation;
        state.pending = true;
        state.entries.reset();
    });
    // Earlier requests run to their end; only the newest one's answers are kept.
    kui::App* owner = &app;
    // The task holds the entity weakly, so a pending computation does not keep the state of a
    // field alive. Being detached, it runs on after this function returns.
    app.foreground()
        .spawn([owner, weak = availability.downgrade(), generation,
                compute = std::move(compute)]() mutable -> kui::Task<void> {
            co_await owner->foreground().timer(availability_delay);
            // Handed over whole, so that the sources it holds are let go on the pool, not here.
            AvailabilityEntries entries = co_await owner->background().compute(std::move(compute));
            (void)owner->update(weak, [&](Availability& state, kui::Context<Availability>& cx) {
                state.pending = false;
                // With requests 1 and 2 under way the state holds generation 2, so the entries of
                // request 1 are dropped whichever of them finishes first.
                if (state.generation != generation)
                    return;
                state.entries = std::move(entries);
                cx.notify();
            });
        })
        .detach();
}

// Resolves nothing yet: it moves its arguments into a closure that owns all it needs, so the work
// can run on another thread without touching the interface's state.
AvailabilityComputation channel_argument_availability(ts::ScriptInputDecl input,
                                                      std::optional<ts::Channel> binding,
                                                      std::vector<telemetry::TelemetryFile> sources,
                                                      bool reference_available) {
    return [input = std::move(input), binding = std::move(binding), sources = std::move(sources),
            reference_available] {
        AvailabilityEntries entries;
        entries.reserve(sources.size());
        // Adds one entry per source in the given order. unavailable_sources_text relies on this
        // when it uses the number of entries as the number of sources.
        for (const telemetry::TelemetryFile& source : sources) {
            const ts::FileOutingView outing(source);
            // An unbound argument is passed as a null pointer, which leaves it to the resolver to
            // find a channel from the declaration.
            const ts::ResolvedChannelInput resolved = ts::resolve_channel_input(
                input, binding ? &*binding : nullptr, outing, reference_available);
            if (resolved.result)
                entries.push_back({.available = true, .value = *resolved.result});
            else
                entries.push_back({.available = false, .error = resolved.result.error()});
        }
        return entries;
    };
}

// Returns nothing when no entry failed, which includes an empty list. If two of three sources
// fail, the first without a message and the second with "no such channel", the text is
// "Unavailable for 2/3 selected sources: no such channel".
std::optional<std::string> unavailable_sources_text(const AvailabilityEntries& entries) {
    const auto missing = std::count_if(entries.begin(), entries.end(),
                                       [](const AvailabilityEntry& e) { return !e.available; });
    if (missing == 0)
        return std::nullopt;
    // Stands when none of the failed entries brings a message of its own.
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

// Only the first source in selection order is asked. If the channel cannot be resolved there the
// result is empty, even when a later source has it.
std::optional<ts::Channel> automatic_value(const AvailabilityEntries& entries) {
    return entries.empty() ? std::nullopt : entries.front().value;
}

// Returns nothing when the text is empty, so the caller has no blank line to lay out.
std::optional<kui::AnyElement> unavailable_sources_line(const std::string& field_id,
                                                        const AvailabilityEntries& entries) {
    auto text = unavailable_sources_text(entries);
    if (!text)
        return std::nullopt;
    auto line = kui::div();
    line.id(kui::ElementId(kui::SharedString(field_id + "-unavailable")))
        .text_size(kui::px(status_text_px))
        .text_color(orsolt::ui::design::design_color("warning"))
        .child(kui::text(kui::SharedString(std::move(*text))));
    return kui::into_any(std::move(line));
}

}  // namespace kelvanor::desk
