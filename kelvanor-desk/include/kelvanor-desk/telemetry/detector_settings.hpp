#pragma once
// The event detectors of one telemetry page as a list of cards. The cards keep their own state
// across redraws and are built again only when the page's detectors (by their scripts) change.

#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/events/page_events.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t max_page_event_detectors = 16;

// One detector of a page: the library script it runs, when one is chosen; whether it is on;
// what is wrong with its script, when anything is; and the distinct errors its last runs ended
// with, sorted.
struct DetectorListEntry {
    std::optional<std::string> script;
    bool enabled = false;
    std::optional<std::string> message{};
    std::vector<std::string> run_errors{};
};

// The entries of a page's detectors as its events state holds them, each with its script's
// resolution message against the library and its runs' errors.
std::vector<DetectorListEntry> detector_list_entries(const PageEvents& events,
                                                     const LibraryScripts& library);

// What the detector list reads of a page: its detectors in order. (Not the telemetry page
// itself, whose saved events hold more; the list is fed from it.)
struct DetectorListPage {
    std::vector<DetectorListEntry> event_detectors;
};

// The card of the detector at one position of its page's list.
class DetectorCard {
  public:
    DetectorCard(kui::WeakEntity<DetectorListPage> page, std::size_t position)
        : page_(std::move(page)), position_(position) {}
    std::size_t position() const { return position_; }
    kui::AnyElement render(kui::Window& window, kui::Context<DetectorCard>& cx);

  private:
    kui::WeakEntity<DetectorListPage> page_;
    std::size_t position_ = 0;
};

inline constexpr const char* no_detectors_hint =
    "Add a library script to generate events for this page.";

class DetectorSettings {
  public:
    explicit DetectorSettings(kui::WeakEntity<DetectorListPage> page) : page_(std::move(page)) {}

    const std::vector<kui::Entity<DetectorCard>>& cards() const { return cards_; }
    kui::AnyElement render(kui::Window& window, kui::Context<DetectorSettings>& cx);

  private:
    kui::WeakEntity<DetectorListPage> page_;
    std::vector<kui::Entity<DetectorCard>> cards_;
    std::vector<std::optional<std::string>> card_keys_;
};

}  // namespace kelvanor::desk
