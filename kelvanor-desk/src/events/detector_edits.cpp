/*
 * Changes the detectors stored in a page's event configuration. The small functions edit a list in
 * place and ignore an index past its end. On a live page such an edit is passed to
 * edit_page_detectors, which applies it to the page's own list, then gives the page's events state
 * the new configuration, and records the change last.
 */
#include "kelvanor-desk/events/detector_edits.hpp"

#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

namespace ss = application::records::script_settings;

void add_detector(Detectors& detectors) {
    ss::SavedDetector detector;
    detector.id = application::Uuid::random_v4();
    detector.enabled = true;
    detectors.push_back(std::move(detector));
}

void remove_detector(Detectors& detectors, std::size_t index) {
    if (index < detectors.size())
        detectors.erase(detectors.begin() + static_cast<std::ptrdiff_t>(index));
}

void set_detector_enabled(Detectors& detectors, std::size_t index, bool enabled) {
    if (index < detectors.size())
        detectors[index].enabled = enabled;
}

void set_detector_script(Detectors& detectors, std::size_t index, const std::string& chosen,
                         ss::SavedDetector record) {
    // Choosing the script already in use stops here, which keeps the arguments set on it. A
    // detector with no script name equals no choice, so it goes on.
    if (index >= detectors.size() || detectors[index].script_name == chosen)
        return;
    // The record replaces the whole entry, so the old on/off state is copied into it first.
    // Everything else, the id included, comes from the record the caller passes.
    record.enabled = detectors[index].enabled;
    detectors[index] = std::move(record);
}

void set_detector_argument(Detectors& detectors, std::size_t index, const std::string& name,
                           std::optional<telemetry::scripting::ScriptArgBinding> binding) {
    if (index >= detectors.size())
        return;
    auto& arguments = detectors[index].arguments;
    // An empty binding removes the argument; removing one that was not set does nothing.
    if (binding)
        arguments.insert_or_assign(name, std::move(*binding));
    else if (auto found = arguments.find(name); found != arguments.end())
        arguments.erase(found);
}

void edit_page_detectors(const kui::WeakEntity<TelemetryPage>& page,
                         const std::function<void(Detectors&)>& edit, kui::App& app) {
    (void)app.update(page, [&](TelemetryPage& held, kui::Context<TelemetryPage>& cx) {
        edit(held.events.detectors);
        // The events state exists only on some pages. It receives its own copy, taken after the
        // edit, so later edits of the page's list do not reach it until the next call.
        if (held.events_state)
            app.update(*held.events_state, [&](PageEvents& events, kui::Context<PageEvents>& ecx) {
                events.set_configuration(
                    std::make_shared<
                        const application::records::workspace_document::PageEventConfig>(
                        held.events),
                    true, ecx);
            });
        held.record_layout_change(cx);  // a change of the workspace, saved and undoable
    });
}

}  // namespace kelvanor::desk
