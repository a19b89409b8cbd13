/*
 * Holds the editable event filter: a list of rules with their input fields, and the event types
 * those rules can choose from. Edits in a field reach the rule's subscriptions, which emit
 * FilterRuleChanged, and the editor passes that on as FilterEditorChanged; filters then reads the
 * current values out of the fields. The types take another path: follow_sources updates a cache
 * and raises `generation` when it changed, start_type_refresh gathers the names in the background,
 * and install_types accepts them only if the generation is still the same. Large values are freed
 * on the background executor.
 */
#include "kelvanor-desk/events/filter_editor.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <thread>
#include <utility>

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/settings_form/bound_text.hpp"
#include "kelvanor-desk/events/event_type_combobox.hpp"
#include "kelvanor-desk/events/page_events.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// Long background loops look at their cancel flag this often.
constexpr std::size_t cancel_check_every = 128;

// The closure becomes the owner, so the value is destroyed along with it on the background
// executor. For a shared pointer this frees the contents only if no other owner is left.
template <class T>
void release_in_background(T value, kui::App& app) {
    app.background().run([held = std::move(value)]() mutable { (void)held; });
}

kui::Entity<kit::InputState> text_input(std::string text, const char* placeholder,
                                        kui::Window& window, kui::App& app) {
    // A null placeholder means that the field gets none.
    return app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        auto state = kit::InputState::make(window, cx).default_value(std::move(text));
        return placeholder == nullptr ? std::move(state)
                                      : std::move(state).placeholder(placeholder);
    });
}

std::vector<std::string> chosen_types(const kit::ComboboxState& box) {
    std::vector<std::string> out;
    for (const kui::SharedString& value : box.values())
        out.emplace_back(value.view());
    return out;
}

// A unit as typed, without the white space at its ends: none when nothing else is left.
std::optional<std::string> unit_text(const kui::Entity<kit::InputState>& input,
                                     const kui::App& app) {
    const std::string_view unit = strip_white_space(input.read(app).text());
    return unit.empty() ? std::nullopt : std::optional(std::string(unit));
}

// The count and the change counter are kept beside the types so that a changed source can be told
// from an unchanged one without comparing the sets.
CachedSourceEvents cached(const EventSource& source) {
    return {.types = source.events.event_types(),
            .count = source.events.size(),
            .changes = source.events.change_counter()};
}

}  // namespace

std::string bound_input_text(std::optional<double> bound) {
    // Fixed notation writes the digits out: 2.5 gives "2.5" and 1e21 gives a 1 with 21 zeros. The
    // largest double has 309 digits before the point, so the buffer holds it with its sign. An
    // absent bound shows as "0".
    char text[400];
    const auto written =
        std::to_chars(text, text + sizeof text, bound.value_or(0.0), std::chars_format::fixed);
    return std::string(text, written.ptr);
}

std::optional<double> read_bound_input(std::string_view number) {
    double value = 0;
    // The whole text has to be one finite number. "-3.5" is read; "" and "-" fail, "12a" and "1e"
    // leave characters over, and "inf" parses but is not finite. from_chars also takes no leading
    // space or plus sign.
    const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || failed != std::errc{} || end != number.data() + number.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- one rule ----

bool FilterRuleEditors::make_next(const EventFilter& rule, const AvailableEventTypes& available,
                                  kui::Window& window, kui::App& app) {
    // Makes the first editor that is still absent and returns true, or returns false when all are
    // there. A caller can therefore spread the work over several calls; for an empty set, five
    // calls make something and the sixth returns false.
    if (!type_box) {
        const EventTypeComboboxChoices choices = event_type_choices(available, rule.types);
        type_choices = choices.choices;
        type_box = make_event_type_combobox(choices, window, app);
    } else if (!minimum) {
        minimum = text_input(bound_input_text(rule.min_value), nullptr, window, app);
    } else if (!maximum) {
        maximum = text_input(bound_input_text(rule.max_value), nullptr, window, app);
    } else if (!message) {
        message = text_input(rule.text, "Any message", window, app);
    } else if (!unit) {
        unit = text_input(rule.unit.value_or(""), "Any unit", window, app);
    } else {
        return false;
    }
    return true;
}

kui::Entity<FilterRule> FilterRule::create(EventFilter rule, const AvailableEventTypes& available,
                                           kui::Window& window, kui::App& app) {
    FilterRuleEditors editors;
    while (editors.make_next(rule, available, window, app)) {
    }
    return create(std::move(rule), std::move(editors), app);
}

kui::Entity<FilterRule> FilterRule::create(EventFilter rule, FilterRuleEditors editors,
                                           kui::App& app) {
    return app.new_entity<FilterRule>([&](kui::Context<FilterRule>& cx) {
        FilterRule made;
        made.type_choices = std::move(editors.type_choices);
        made.type_box = std::move(editors.type_box);
        made.minimum = std::move(editors.minimum);
        made.maximum = std::move(editors.maximum);
        made.message = std::move(editors.message);
        made.unit = std::move(editors.unit);
        made.rule = std::move(rule);
        // All five editors must exist by now: watch_editors dereferences them without a check.
        made.watch_editors(cx);
        // The type choices are discarded explicitly when the rule goes away, as install_types does
        // when it replaces them.
        cx.on_release([](FilterRule& gone, kui::App& a) {
            if (gone.type_choices)
                discard_type_choices(*gone.type_choices, a);
        });
        return made;
    });
}

void FilterRule::watch_editors(kui::Context<FilterRule>& cx) {
    // Called again when install_types makes a new type box. Clearing first keeps the fields that
    // stayed from being subscribed to twice, which would announce each edit two times.
    subscriptions_.clear();
    subscriptions_.push_back(cx.subscribe<kit::ComboboxEvent>(
        *type_box, [](FilterRule&, const auto&, const kit::ComboboxEvent& event,
                      kui::Context<FilterRule>& rcx) {
            if (event.kind == kit::ComboboxEvent::Kind::change)
                rcx.emit(FilterRuleChanged{});
        }));
    for (const auto* input : {&message, &unit})
        subscriptions_.push_back(cx.subscribe<kit::InputEvent>(
            **input, [](FilterRule&, const auto&, const kit::InputEvent& event,
                        kui::Context<FilterRule>& rcx) {
                if (event.kind == kit::InputEvent::Kind::change)
                    rcx.emit(FilterRuleChanged{});
            }));
    // The bounds need more than an announcement: their text is parsed into the rule at once.
    // `bound` is captured by value because the handler outlives the loop.
    for (const FilterBound bound : {FilterBound::minimum, FilterBound::maximum})
        subscriptions_.push_back(cx.subscribe<kit::InputEvent>(
            bound == FilterBound::minimum ? *minimum : *maximum,
            [bound](FilterRule& self, const kui::Entity<kit::InputState>& from,
                    const kit::InputEvent& event, kui::Context<FilterRule>& rcx) {
                if (event.kind == kit::InputEvent::Kind::change)
                    self.take_bound_text(bound, from.read(rcx.app()).text(), rcx);
            }));
}

void FilterRule::take_bound_text(FilterBound bound, std::string_view text,
                                 kui::Context<FilterRule>& cx) {
    // A text that does not read as a finite number is left to be finished: the rule keeps its
    // value and nothing changes.
    const auto value = read_bound_input(text);
    if (!value)
        return;
    // The bound's checkbox decides whether it is there; the text only moves a present one.
    auto& stored = bound == FilterBound::minimum ? rule.min_value : rule.max_value;
    if (stored)
        *stored = *value;
    cx.emit(FilterRuleChanged{});
    cx.notify();
}

EventFilter FilterRule::edited(const kui::App& app) const {
    EventFilter out;
    // Types, message and unit come straight from their fields, or from the rule where a field is
    // absent. The bounds come from the rule, since the text alone does not tell whether a bound is
    // on and may be half typed: with a minimum of 12 and "-" in the field, the result still has
    // 12.
    out.types = type_box ? chosen_types(type_box->read(app)) : rule.types;
    out.text = message ? message->read(app).text() : rule.text;
    out.unit = unit ? unit_text(*unit, app) : rule.unit;
    out.min_value = rule.min_value;
    out.max_value = rule.max_value;
    return out;
}

void FilterRule::set_bound(FilterBound bound, bool on, kui::Context<FilterRule>& cx) {
    auto& value = bound == FilterBound::minimum ? rule.min_value : rule.max_value;
    const auto& input = bound == FilterBound::minimum ? minimum : maximum;
    // Switching a bound on takes up what its field shows: "7.5" gives 7.5, while a text that is no
    // number, or a missing field, gives 0. Switching it off leaves the text alone, so the number
    // returns when the bound is switched on again.
    if (!on)
        value.reset();
    else
        value = input ? read_bound_input(input->read(cx.app()).text()).value_or(0.0) : 0.0;
    cx.emit(FilterRuleChanged{});
    cx.notify();
}

void FilterRule::install_types(const AvailableEventTypes& available, kui::Window& window,
                               kui::Context<FilterRule>& cx) {
    // Read from the box before its items are replaced, so that the user's present choice carries
    // over and not the one the rule was created with.
    const std::vector<std::string> chosen =
        type_box ? chosen_types(type_box->read(cx.app())) : rule.types;
    const EventTypeComboboxChoices choices = event_type_choices(available, chosen);
    if (type_choices)
        discard_type_choices(*type_choices, cx.app());
    type_choices = choices.choices;
    if (!type_box) {
        type_box = make_event_type_combobox(choices, window, cx.app());
        // The new box is not yet among the subscriptions. This also subscribes to the other
        // fields, so those must already exist.
        watch_editors(cx);
        cx.notify();
        return;
    }
    // The same field takes the new types: an open list stays open, its search cleared.
    cx.app().update(*type_box, [&](kit::ComboboxState& box, kit::ComboboxState::Cx& bcx) {
        replace_event_type_choices(box, choices, window, bcx);
    });
    cx.notify();
}

// ---- the sources' types ----

bool operator==(const CachedSourceEvents& a, const CachedSourceEvents& b) {
    // The cheap comparisons come first. Sets are compared by content only if the pointers differ;
    // two null pointers are equal, and a null one differs from any set.
    if (a.count != b.count || a.changes != b.changes)
        return false;
    if (a.types == b.types)
        return true;
    return a.types && b.types && *a.types == *b.types;
}

namespace {

// Makes the cache match the entries exactly. With A and B cached and an unchanged B and a new C
// given, A is erased, B is left alone and C is added, and `changed` is set. Values pushed out are
// returned in `replaced`, so that the caller decides where they are freed.
SourceCacheUpdate update_source_entries(SourceCache& cache, SourceEntries entries) {
    SourceCacheUpdate update;
    // These views point into the keys of `entries`, which must stay in place while the set is in
    // use.
    std::set<std::string_view> listed;
    for (const auto& [key, entry] : entries)
        listed.insert(key);
    for (auto it = cache.begin(); it != cache.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        update.replaced.push_back(std::move(it->second));
        it = cache.erase(it);
        update.changed = true;
    }
    for (auto& [key, now] : entries) {
        // The key and value are passed as lvalues, so they are copied and `now` is still whole for
        // the comparison and the exchange below.
        auto [at, inserted] = cache.try_emplace(key, now);
        if (!inserted && at->second == now)
            continue;
        if (!inserted)
            update.replaced.push_back(std::exchange(at->second, std::move(now)));
        update.changed = true;
    }
    return update;
}

// The recorded event types of each loaded outing, read without waiting: the editor renders
// every frame, and a live outing's receiver may hold its file meanwhile. An outing whose file
// is held keeps the types seen before.
SourceEntries recorded_type_entries(const std::vector<kui::Entity<LoadedOuting>>& outings,
                                    const SourceCache& cache, const kui::App& app) {
    SourceEntries entries;
    for (const auto& outing : outings) {
        std::string key = recorded_source_key(outing.id());
        const LoadedOuting& loaded = outing.read(app);
        // An outing without telemetry counts as read, with no types. A null result is something
        // else: the file could not be read just now.
        auto types = loaded.telemetry ? loaded.telemetry->try_event_types()
                                      : std::make_shared<const telemetry::EventTypeSet>();
        if (!types) {
            const auto seen = cache.find(key);
            if (seen == cache.end())
                continue;  // listed once its file can be read
            // Repeating the earlier entry is what keeps it: update_source_entries erases a key
            // that is not listed, and the types would vanish from the menu for as long as the file
            // is held.
            entries.emplace_back(std::move(key), seen->second);
            continue;
        }
        entries.emplace_back(std::move(key), CachedSourceEvents{.types = std::move(types)});
    }
    return entries;
}

}  // namespace

SourceCacheUpdate update_source_cache(SourceCache& cache, const std::vector<EventSource>& sources,
                                      SourceEntries read) {
    // Recorded and script entries have to go in together. Passing them in two calls would make
    // each call erase what the other had put in.
    SourceEntries entries = std::move(read);
    for (const EventSource& source : sources)
        entries.emplace_back(source.key, cached(source));
    return update_source_entries(cache, std::move(entries));
}

// Returns the names sorted and without duplicates, or nothing if cancelled; an empty list is a
// valid result and means that the sources have no types.
std::optional<std::vector<std::string>> gather_event_types(
    const SourceCache& cache, const std::shared_ptr<std::atomic<bool>>& cancel) {
    std::set<std::string> names;
    std::size_t visited = 0;
    for (const auto& [key, source] : cache) {
        if (!source.types)
            continue;
        for (const std::string& name : *source.types) {
            // Counts across all sources, duplicates included. With 300 names the flag is looked at
            // after 128 and 256, and once more at the end.
            if (++visited % cancel_check_every == 0) {
                if (cancel->load())
                    return std::nullopt;
                std::this_thread::yield();
            }
            names.insert(name);
        }
    }
    if (cancel->load())
        return std::nullopt;
    return std::vector<std::string>(names.begin(), names.end());
}

// ---- the editor ----

kui::Entity<FilterEditor> FilterEditor::create(
    std::vector<EventFilter> filters, std::optional<kui::WeakEntity<PageEvents>> page_events,
    AvailableEventTypes available, kui::Window& window, kui::App& app) {
    return app.new_entity<FilterEditor>([&](kui::Context<FilterEditor>& cx) {
        release_sources_in_background(cx);
        FilterEditor editor;
        editor.page_events = std::move(page_events);
        // A null argument leaves the editor's own list in place, because other methods dereference
        // `available` without a check.
        if (available)
            editor.available = std::move(available);
        editor.follow_sources(app);
        for (EventFilter& filter : filters)
            editor.add_rule(FilterRule::create(std::move(filter), editor.available, window, app),
                            cx);
        return editor;
    });
}

void release_sources_in_background(kui::Context<FilterEditor>& cx) {
    cx.on_release([](FilterEditor& editor, kui::App& app) {
        // With nothing to free, no background work is started.
        if (editor.source_cache.empty() && editor.available->empty())
            return;
        // `available` is exchanged for an empty list and not for null, so it can still be
        // dereferenced.
        drop_in_background(
            std::pair(std::exchange(editor.source_cache, {}),
                      std::exchange(editor.available,
                                    std::make_shared<const std::vector<std::string>>())),
            app);
    });
}

FilterEditor::~FilterEditor() {
    // The job shares ownership of the flag, so it can still read it after the editor is gone. It
    // stops at its next check.
    if (cancel)
        cancel->store(true);
}

void FilterEditor::follow_sources(kui::App& app) {
    if (!page_events)
        return;
    const auto events = page_events->upgrade();
    if (!events)
        return;
    const std::vector<kui::Entity<LoadedOuting>> outings = page_loaded_outings(app);
    // The detectors' own events, of the loaded outings only; the recorded ones are read apart.
    std::vector<OutingEvents> loaded;
    // The recorded part is left empty on purpose, so that this listing does not touch the outings'
    // files; recorded_type_entries supplies those types.
    for (const auto& outing : outings)
        loaded.push_back({.outing = outing.id(), .recorded = {}});
    std::vector<EventSource> scripts =
        list_event_sources_for_editor(loaded, *events->read(app).results);
    std::erase_if(scripts,
                  [](const EventSource& source) { return source.kind != EventSourceKind::script; });
    SourceCacheUpdate update = update_source_cache(
        source_cache, scripts, recorded_type_entries(outings, source_cache, app));
    // Raised only for a real change. Were it raised on each call, a running gather would keep
    // finding itself out of date in install_types.
    if (update.changed)
        generation += 1;
    release_in_background(std::move(update.replaced), app);
}

void FilterEditor::add_rule(kui::Entity<FilterRule> rule, kui::Context<FilterEditor>& cx) {
    std::vector<kui::Subscription> watching;
    watching.push_back(cx.subscribe<FilterRuleChanged>(
        rule, [](FilterEditor&, const auto&, const FilterRuleChanged&,
                 kui::Context<FilterEditor>& ecx) { ecx.emit(FilterEditorChanged{}); }));
    watching.push_back(cx.subscribe<FilterRuleRemoved>(
        rule,
        [](FilterEditor& editor, const kui::Entity<FilterRule>& from, const FilterRuleRemoved&,
           kui::Context<FilterEditor>& ecx) { editor.remove_rule(from.id(), ecx); }));
    // Stored under the rule's id, so that remove_rule and release_next can end the subscriptions
    // along with the rule.
    rule_subscriptions_[rule.id()] = std::move(watching);
    // A rule built with the current types needs no update of its own.
    if (next_type_update == rules.size())
        next_type_update += 1;
    rules.push_back(std::move(rule));
}

void FilterEditor::add_empty_rule(kui::Window& window, kui::Context<FilterEditor>& cx) {
    add_rule(FilterRule::create(EventFilter{}, available, window, cx.app()), cx);
    cx.emit(FilterEditorChanged{});
    cx.notify();
}

void FilterEditor::remove_rule(kui::EntityId rule, kui::Context<FilterEditor>& cx) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].id() != rule)
            continue;
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
        // Rules before `next_type_update` already have the current types. If it is 2 and rule 0
        // goes, it becomes 1 and still points at the same rule; if rule 3 goes, it stays at 2.
        if (next_type_update > i)
            next_type_update -= 1;
        rule_subscriptions_.erase(rule);
        cx.emit(FilterEditorChanged{});
        cx.notify();
        return;
    }
}

std::vector<EventFilter> FilterEditor::filters(const kui::App& app) const {
    std::vector<EventFilter> out;
    out.reserve(rules.size());
    for (const auto& rule : rules)
        out.push_back(rule.read(app).edited(app));
    return out;
}

void FilterEditor::start_type_refresh(kui::Context<FilterEditor>& cx) {
    // The earlier job keeps the old flag, now set, and the new job gets one of its own. Resetting
    // the shared flag to false could revive the old job.
    cancel->store(true);
    cancel = std::make_shared<std::atomic<bool>>(false);
    refreshing = true;
    kui::App& app = cx.app();
    // The job works on a copy of the cache, so follow_sources can go on changing the original. The
    // type sets are behind shared pointers and are not copied with it.
    auto job = [snapshot = source_cache, flag = cancel]() {
        return gather_event_types(snapshot, flag);
    };
    refresh =
        app.foreground().spawn([weak = cx.weak_entity(), job = std::move(job),
                                for_generation = generation, &app]() mutable -> kui::Task<void> {
            // The generation from the start of the job travels with it as `wanted`, to be compared
            // on arrival with the one in force by then.
            return [](kui::WeakEntity<FilterEditor> weak, decltype(job) work, std::uint64_t wanted,
                      kui::App& app) -> kui::Task<void> {
                auto gathering = app.background().spawn(std::move(work));
                std::optional<std::vector<std::string>> types = co_await gathering;
                (void)app.update(weak, [&](FilterEditor& editor, kui::Context<FilterEditor>& ecx) {
                    // The task running this stays in `refresh` until the next refresh replaces it.
                    editor.refreshing = false;
                    // A cancelled gather brings no types and leaves `applied_generation` alone.
                    if (types)
                        editor.install_types(std::move(*types), wanted, ecx);
                    ecx.notify();
                });
            }(std::move(weak), std::move(job), for_generation, app);
        });
}

void FilterEditor::install_types(std::vector<std::string> types, std::uint64_t for_generation,
                                 kui::Context<FilterEditor>& cx) {
    // A list that is not installed may be long too: it is freed on the background.
    if (for_generation != generation) {
        release_in_background(std::move(types), cx.app());
        return;  // the sources moved on: the next refresh gathers them
    }
    // Recorded even when the list turns out the same: a source can change without adding a name,
    // and this generation is dealt with all the same.
    applied_generation = for_generation;
    if (types == *available) {
        release_in_background(std::move(types), cx.app());
        return;  // the rules' boxes already offer these
    }
    release_in_background(std::exchange(available, std::make_shared<const std::vector<std::string>>(
                                                       std::move(types))),
                          cx.app());
    // All rules now have an outdated list, so updating starts again from the first.
    next_type_update = 0;
}

// Takes the editor apart in small steps, one for each call, and returns true when nothing is left.
// A single complete rule takes seven calls: one detaches its fields, four release the inputs from
// the unit back to the minimum, one releases the type box, and the last finds nothing.
bool FilterEditor::release_next(kui::Context<FilterEditor>& cx) {
    while (!pending_editors.empty()) {
        std::optional<kui::Entity<orsolt::ui::InputState>> last = std::move(pending_editors.back());
        pending_editors.pop_back();
        // Empty places are skipped within the same call; only a real release ends it.
        if (last)
            return false;  // `last` is released here
    }
    if (auto box = std::exchange(pending_handle, std::nullopt))
        return false;
    if (rules.empty())
        return true;
    kui::Entity<FilterRule> rule = std::move(rules.back());
    rules.pop_back();
    // Subscriptions go before the fields are detached, so the editor no longer listens to a rule
    // that is being taken apart.
    rule_subscriptions_.erase(rule.id());
    cx.app().update(rule, [&](FilterRule& held, kui::Context<FilterRule>&) {
        pending_editors = {std::move(held.minimum), std::move(held.maximum),
                           std::move(held.message), std::move(held.unit)};
        // Moving from an optional leaves it engaged with a moved-from handle, so each one is reset
        // to be truly empty.
        held.minimum.reset();
        held.maximum.reset();
        held.message.reset();
        held.unit.reset();
        pending_handle = std::exchange(held.type_box, std::nullopt);
        release_in_background(std::exchange(held.rule, EventFilter{}), cx.app());
    });
    return false;
}

}  // namespace kelvanor::desk
