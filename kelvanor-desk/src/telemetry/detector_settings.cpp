/*
 * Turns a page's configured event detectors into status entries and draws the entries as a column
 * of cards. The entries combine script lookup, load errors, a trial preparation and the errors of
 * past runs. The list view keeps one card per position and rebuilds them only when the sequence of
 * script names changes. A card holds a weak page handle and a position, so it reads the current
 * enabled state, message and run errors whenever it renders.
 */
#include "kelvanor-desk/telemetry/detector_settings.hpp"

#include "kelvanor-desk/root/detector_script.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// The theme position filled from the `support` token.
constexpr std::size_t support_color_position = 83;
constexpr float detector_gap_px = 12;

// A detector without a script still takes a slot, as an absent key, so adding a second one without
// a script changes the list's length and is noticed.
std::vector<std::optional<std::string>> detector_keys(const DetectorListPage& page) {
    std::vector<std::optional<std::string>> keys;
    keys.reserve(page.event_detectors.size());
    for (const DetectorListEntry& detector : page.event_detectors)
        keys.push_back(detector.script);
    return keys;
}

const LibraryScript* library_file(const LibraryScripts& library, const std::string& name) {
    if (!library)
        return nullptr;
    // Modules are passed over even when the file name matches, so a detector naming one gets
    // nullptr, as for an unknown name. The result points into the library's own entry and must not
    // outlive it.
    for (const auto& script : *library)
        if (script && !script->module && script->file_name == name)
            return script.get();
    return nullptr;
}

}  // namespace

std::vector<DetectorListEntry> detector_list_entries(const PageEvents& events,
                                                     const LibraryScripts& library) {
    std::vector<DetectorListEntry> entries;
    for (const auto& detector : events.configuration->detectors) {
        // Null stands both for a detector with no script name and for a name the library does not
        // hold; the preparation below receives it in either case.
        const LibraryScript* entry =
            detector.script_name ? library_file(library, *detector.script_name) : nullptr;
        // A load failure wins and skips the preparation. Otherwise the script is prepared only to
        // learn whether that succeeds: the result is dropped and just its error kept. Disabled
        // detectors are checked as well.
        std::optional<std::string> message;
        if (entry && (entry->error || entry->read_failed))
            message = entry->error.value_or("Script could not be loaded.");
        else if (auto script = root::prepare_detector_script(detector, entry, *events.settings);
                 !script)
            message = script.error();
        entries.push_back({.script = detector.script_name,
                           .enabled = detector.enabled,
                           .message = std::move(message),
                           .run_errors = detector_run_errors(events.results, detector.id)});
    }
    return entries;
}

kui::AnyElement DetectorCard::render(kui::Window&, kui::Context<DetectorCard>& cx) {
    std::string label = "No script";
    const DetectorListEntry* detector = nullptr;
    if (auto page = page_.upgrade()) {
        const auto& detectors = page->read(cx.app()).event_detectors;
        // The page may hold fewer detectors than when the card was made. With two detectors left,
        // position 2 fails this test and the card shows only "No script".
        if (position_ < detectors.size()) {
            detector = &detectors[position_];
            if (detector->script)
                label = *detector->script;
        }
    }
    auto card = kui::div();
    card.flex()
        .flex_col()
        .gap(kui::px(4))
        .p(kui::rems(design::design_geometry("widget_padding")))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(design::design_color("panel"))
        .child(kui::text(kui::SharedString(std::move(label))));
    // Covers both a page that is gone and a position past the end; everything below dereferences
    // the entry.
    if (detector == nullptr)
        return kui::into_any(std::move(card));
    card.child(kui::div()
                   .text_color(design::design_color("support"))
                   .child(kui::text(detector->enabled ? "Enabled" : "Disabled")));
    // A detector without a script is only waiting for one; any other message is a fault.
    if (detector->message)
        card.child(kui::div()
                       .text_color(design::design_color(detector->script ? "danger" : "muted"))
                       .child(kui::text(kui::SharedString(*detector->message))));
    for (const std::string& error : detector->run_errors)
        card.child(kui::div()
                       .text_color(design::design_color("danger"))
                       .child(kui::text(kui::SharedString(error))));
    return kui::into_any(std::move(card));
}

kui::AnyElement DetectorSettings::render(kui::Window&, kui::Context<DetectorSettings>& cx) {
    auto list = kui::div();
    list.flex().flex_col();
    auto page = page_.upgrade();
    if (!page)
        return kui::into_any(std::move(list));

    std::vector<std::optional<std::string>> keys = detector_keys(page->read(cx.app()));
    // Vectors of optionals compare by length, then entry by entry: absent equals absent, and
    // present texts compare byte for byte.
    if (keys != card_keys_) {
        // A new enabled flag or message does not lead here, since the keys hold script names only;
        // the existing cards pick those up themselves. When names differ, all cards are replaced,
        // so positions again run from 0 without gaps.
        cards_.clear();
        for (std::size_t position = 0; position < keys.size(); ++position)
            cards_.push_back(cx.app().new_entity_with(DetectorCard(page_, position)));
        card_keys_ = std::move(keys);
    }

    list.w_full().gap(kui::rems(detector_gap_px / design::design_px_per_rem));
    // The member is tested because the local keys may have been moved into it just above; in both
    // cases it now matches the page.
    if (card_keys_.empty()) {
        auto hint =
            kui::div()
                .role(kui::AccessRole::label)
                .aria_label(no_detectors_hint)
                .text_color(orsolt::ui::Theme::global(cx.app()).colors.at(support_color_position));
        // The type role's font settings refine the hint in place.
        design::apply_type_spec(std::move(hint), design::TypeRole::T2);
        list.child(std::move(hint).child(kui::text(no_detectors_hint)));
    }
    for (const auto& card : cards_)
        list.child(kui::to_any_view(card));
    return kui::into_any(std::move(list));
}

}  // namespace kelvanor::desk
