#pragma once
// The editor of a list of alternative event filters, wherever one is edited (an events widget's
// settings): one rule view per filter, each with its type box and four text inputs (minimum,
// maximum, message, unit). The type boxes offer the distinct event types of every source the
// editor sees (the page's recorded and detector events), gathered on the background executor
// whenever a source appears, goes or gets new events; a result gathered for an older set of
// sources is dropped. New types reach the rules' boxes one rule per frame.
//
// A rule emits FilterRuleChanged when one of its editors changed and FilterRuleRemoved when its
// remove button was clicked; the editor removes it, and emits FilterEditorChanged whenever its
// list changed (a rule added, removed or edited), so that its host can read the list back.
// An editor that is closed is taken apart one handle per `release_next` call.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-desk/events/event_sources.hpp"
#include "kelvanor-desk/events/event_type_choices.hpp"
#include "orsolt-ui/combobox/combobox_state.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

struct PageEvents;

using EventFilter = application::records::widgets::EventFilter;
// Distinct event type names in ascending byte order; replaced whole, never changed.
using AvailableEventTypes = std::shared_ptr<const std::vector<std::string>>;

inline constexpr const char* no_filter_text = "All events";
inline constexpr const char* alternative_filters_text = "Match any filter";

struct FilterRuleChanged {};
struct FilterRuleRemoved {};
struct FilterEditorChanged {};

// How a bound is written into its input: a plain decimal number (no exponent), the shortest that
// reads back to the same value; an absent bound is written as 0.
std::string bound_input_text(std::optional<double> bound);
// A bound input's text read as a finite decimal number, exactly as typed; none for anything
// else ("abc", "inf", " 2.5").
std::optional<double> read_bound_input(std::string_view text);

enum class FilterBound { minimum, maximum };

// The five editors of a rule, made one per call where a rule is built a piece at a time: its type
// box over the available types with the rule's types chosen, then its minimum and maximum inputs
// (each bound as `bound_input_text` writes it), its message input ("Any message") and its unit
// input ("Any unit").
struct FilterRuleEditors {
    std::shared_ptr<EventTypeChoices> type_choices{};
    std::optional<kui::Entity<orsolt::ui::ComboboxState>> type_box{};
    std::optional<kui::Entity<orsolt::ui::InputState>> minimum{};
    std::optional<kui::Entity<orsolt::ui::InputState>> maximum{};
    std::optional<kui::Entity<orsolt::ui::InputState>> message{};
    std::optional<kui::Entity<orsolt::ui::InputState>> unit{};

    // Makes the first editor still missing; false, making nothing, once all five exist.
    bool make_next(const EventFilter& rule, const AvailableEventTypes& available,
                   kui::Window& window, kui::App& app);
};

class FilterRule {
  public:
    static kui::Entity<FilterRule> create(EventFilter rule, const AvailableEventTypes& available,
                                          kui::Window& window, kui::App& app);
    // The rule over editors made beforehand, all five of them.
    static kui::Entity<FilterRule> create(EventFilter rule, FilterRuleEditors editors,
                                          kui::App& app);

    // The rule as its editors now read: the chosen types, the message and unit (empty: none),
    // and each switched-on bound as its input reads (the last good value while it reads as
    // nothing).
    EventFilter edited(const kui::App& app) const;
    // Switched on, the bound becomes what its input reads (0 when it reads as nothing); switched
    // off, the bound is removed. Emits FilterRuleChanged.
    void set_bound(FilterBound bound, bool on, kui::Context<FilterRule>& cx);
    // Rebuilds the type box over `available`, keeping the chosen types.
    void install_types(const AvailableEventTypes& available, kui::Window& window,
                       kui::Context<FilterRule>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<FilterRule>& cx);

    EventFilter rule{};
    std::optional<kui::Entity<orsolt::ui::ComboboxState>> type_box{};
    // What the type box lists and searches; discarded when it is replaced or the rule goes.
    std::shared_ptr<EventTypeChoices> type_choices{};
    std::optional<kui::Entity<orsolt::ui::InputState>> minimum{};
    std::optional<kui::Entity<orsolt::ui::InputState>> maximum{};
    std::optional<kui::Entity<orsolt::ui::InputState>> message{};
    std::optional<kui::Entity<orsolt::ui::InputState>> unit{};

  private:
    void watch_editors(kui::Context<FilterRule>& cx);
    // A bound input's new text: a present bound takes the number it reads as.
    void take_bound_text(FilterBound bound, std::string_view text, kui::Context<FilterRule>& cx);
    std::vector<kui::Subscription> subscriptions_{};
};

// A source's events as the editor last saw them. The sources are listed afresh at every drawing
// (a source without events is a new empty list each time), so two are the same when they hold
// as many events, changed as often and have the same types.
struct CachedSourceEvents {
    std::shared_ptr<const telemetry::EventTypeSet> types{};
    std::size_t count = 0;
    std::uint64_t changes = 0;
    friend bool operator==(const CachedSourceEvents& a, const CachedSourceEvents& b);
};
using SourceCache = std::map<std::string, CachedSourceEvents, std::less<>>;

// Brings the cache in line with the sources, and with the entries already read (the outings'
// recorded types, read without waiting): keys no longer listed go, a key whose events changed
// takes the new ones. Says whether anything was removed, inserted or replaced, and hands back
// the entries removed or replaced: their type sets may be large, and the caller frees them on
// the background executor.
using SourceEntries = std::vector<std::pair<std::string, CachedSourceEvents>>;
struct SourceCacheUpdate {
    bool changed = false;
    std::vector<CachedSourceEvents> replaced{};
};
SourceCacheUpdate update_source_cache(SourceCache& cache, const std::vector<EventSource>& sources,
                                      SourceEntries read = {});

// The distinct types of the cached sources, ascending; none when `cancel` was set on the way
// (it is looked at every 128 names).
std::optional<std::vector<std::string>> gather_event_types(
    const SourceCache& cache, const std::shared_ptr<std::atomic<bool>>& cancel);

class FilterEditor;
// When the editor goes, the sources' events it saw and the types it offered are freed on a
// background thread (nothing is started when it holds neither); its rules are taken apart on the
// UI thread by `release_next`.
void release_sources_in_background(kui::Context<FilterEditor>& cx);

class FilterEditor {
  public:
    static kui::Entity<FilterEditor> create(std::vector<EventFilter> filters,
                                            std::optional<kui::WeakEntity<PageEvents>> page_events,
                                            AvailableEventTypes available, kui::Window& window,
                                            kui::App& app);
    ~FilterEditor();
    FilterEditor() = default;
    FilterEditor(FilterEditor&&) = default;
    FilterEditor& operator=(FilterEditor&&) = default;

    void add_rule(kui::Entity<FilterRule> rule, kui::Context<FilterEditor>& cx);
    // The "Add filter" button: an empty rule (no types, no bounds, no message, no unit).
    void add_empty_rule(kui::Window& window, kui::Context<FilterEditor>& cx);
    // Every rule as it reads now, in order.
    std::vector<EventFilter> filters(const kui::App& app) const;
    // One step of taking the editor apart; true once nothing is left.
    bool release_next(kui::Context<FilterEditor>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<FilterEditor>& cx);

    std::vector<kui::Entity<FilterRule>> rules{};
    std::optional<kui::WeakEntity<PageEvents>> page_events{};
    SourceCache source_cache{};
    std::uint64_t generation = 0;
    std::uint64_t applied_generation = 0;
    AvailableEventTypes available = std::make_shared<const std::vector<std::string>>();
    std::optional<kui::Task<void>> refresh{};
    bool refreshing = false;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // The next rule whose type box is brought up to the available types.
    std::size_t next_type_update = 0;
    // While the editor is taken apart: a rule's inputs, then its type box.
    std::vector<std::optional<kui::Entity<orsolt::ui::InputState>>> pending_editors{};
    std::optional<kui::Entity<orsolt::ui::ComboboxState>> pending_handle{};

  private:
    void follow_sources(kui::App& app);
    void start_type_refresh(kui::Context<FilterEditor>& cx);
    void install_types(std::vector<std::string> types, std::uint64_t for_generation,
                       kui::Context<FilterEditor>& cx);
    void remove_rule(kui::EntityId rule, kui::Context<FilterEditor>& cx);
    std::map<kui::EntityId, std::vector<kui::Subscription>> rule_subscriptions_{};
};

}  // namespace kelvanor::desk
