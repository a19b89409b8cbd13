/*
 * Holds the state of a script preview: the chosen outings and laps, the inputs, the running job
 * and its result. State changes on the UI thread; slow work goes to the background executor or the
 * service's executor and is posted back. Runs, channel loads and lap catalog loads each carry a
 * generation number taken at their start, and an answer whose number is no longer current is
 * discarded. Changing an outing, a lap or an input therefore first clears the run. Large values
 * that are replaced are handed to a background drop, so freeing them does not hold up the window.
 */
#include "kelvanor-desk/scripts_window/script_preview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/scripts_window/preview_aggregation_run.hpp"
#include "kelvanor-desk/scripts_window/script_preview_run.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// A preview can exist without a registry: that case and an unknown path both give nullptr, and the
// script is then previewed as an ordinary one, not as an aggregation.
std::shared_ptr<const LibraryScript> library_entry(const std::string& path, const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr)
        return nullptr;
    for (const auto& script : *registry->entity.read(app).scripts)
        if (script && script->file_name == path)
            return script;
    return nullptr;
}

bool lists(const std::vector<PreviewOuting>& outings, const application::Uuid& id) {
    for (const PreviewOuting& outing : outings)
        if (outing.id == id)
            return true;
    return false;
}

// Hands the outcome back on the UI thread; dropped when the preview is gone.
void deliver(kui::App& app, kui::WeakEntity<ScriptPreview> weak, PreviewOutcome outcome,
             std::uint64_t generation) {
    // Held through a shared pointer because both the update callback and the fallback below need
    // to reach the same outcome.
    auto held = std::make_shared<PreviewOutcome>(std::move(outcome));
    app.foreground().post([&app, weak, held, generation] {
        const bool open = app.update(weak,
                                     [&](ScriptPreview& preview, kui::Context<ScriptPreview>& cx) {
                                         preview.apply_run_result(std::move(*held), generation, cx);
                                     })
                              .has_value();
        // If the preview is gone, the callback never ran and the outcome is still whole, so just
        // one of the two moves takes place.
        if (!open)
            drop_in_background(std::move(*held), app);
    });
}

}  // namespace

// A link set as a global wins over the application bridge. Otherwise the bridge needs both its
// analysis service and its host; nullopt means no service can be reached, and each caller decides
// whether to tell the user.
std::optional<ScriptPreviewLink> script_preview_link(const kui::App& app) {
    if (const auto* given = app.try_global<ScriptPreviewLink>())
        return *given;
    const auto* bridge = app.try_global<ApplicationBridge>();
    if (bridge == nullptr || !bridge->analysis || !bridge->host)
        return std::nullopt;
    return ScriptPreviewLink{.executor = bridge->host->executor(),
                             .service = *bridge->analysis,
                             .sources = published_outing_sources(app)};
}

// Reads leniently: an unexpected overall shape gives an empty list, and an entry without a valid
// id is skipped instead of failing the rest. A valid id without a text name is kept and called
// "Outing".
std::vector<PreviewOuting> read_preview_outings(const Json& listed) {
    std::vector<PreviewOuting> out;
    const auto found = listed.is_object() ? listed.find("outings") : listed.end();
    if (!listed.is_object() || found == listed.end() || !found->is_array())
        return out;
    for (const Json& item : *found) {
        // The type is tested before the lookup, so an entry that is a plain string or number is
        // never searched by key.
        const auto id = item.is_object() ? item.find("id") : item.end();
        if (!item.is_object() || id == item.end() || !id->is_string())
            continue;
        auto parsed = application::parse_uuid(id->get<std::string>());
        if (!parsed)
            continue;
        const auto name = item.find("name");
        out.push_back({.name = name != item.end() && name->is_string()
                                   ? cut_preview_text(name->get<std::string>())
                                   : std::string("Outing"),
                       .id = *parsed});
    }
    return out;
}

// Having no sources is an error, whereas an empty list is a success; the caller shows a message of
// its own for the latter.
std::expected<std::vector<PreviewOuting>, ApplicationError> list_preview_outings(
    const std::shared_ptr<application::TelemetrySources>& sources) {
    if (!sources)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, preview_no_outings_message));
    auto listed = sources->list_published_sources();
    if (!listed)
        return std::unexpected(std::move(listed.error()));
    return read_preview_outings(*listed);
}

// The editor's text is held weakly: the preview does not keep the editor alive, and a run asked
// for after it closed does nothing.
ScriptPreview ScriptPreview::make(std::string script_path,
                                  kui::WeakEntity<orsolt::ui::InputState> editor_text) {
    ScriptPreview preview;
    preview.script_path = std::move(script_path);
    preview.editor_text = std::move(editor_text);
    return preview;
}

// Looked up afresh at each call, so the answer follows the library after a rescan. It rests on the
// kind recorded there, not on text being edited, and a module never counts as an aggregation.
bool ScriptPreview::aggregation(const kui::App& app) const {
    const auto entry = library_entry(script_path, app);
    return entry && !entry->module && entry->kind == ScriptKind::Aggregation;
}

// Makes the run in progress irrelevant and removes its result. Raising the generation is what
// shuts out late answers: a run started at 4 that reports after this call finds 5 and is dropped,
// even if it ignored the cancellation. The cancelled token stays in place, so whoever starts a run
// must install a new one afterwards.
void ScriptPreview::clear_run(kui::Context<ScriptPreview>& cx) {
    failed_busy = false;
    cancel_token.cancel();
    ++generation;
    running = false;
    if (result)
        drop_in_background(std::exchange(result, nullptr), cx.app());
    message.clear();
    cx.notify();
}

// Forgets the declared inputs and the user's values for them. Clearing the out-of-range names
// matters too, because any name left there would keep request_run from starting.
void ScriptPreview::reset_input_controls(kui::Context<ScriptPreview>& cx) {
    if (!input_controls->empty())
        drop_in_background(std::exchange(input_controls, nullptr), cx.app());
    // The pointer must never stay null: other methods dereference it without a check, so an empty
    // list stands for no inputs.
    input_controls = std::make_shared<const std::vector<InputControl>>();
    if (!input_overrides.empty())
        drop_in_background(std::exchange(input_overrides, {}), cx.app());
    out_of_range_inputs.clear();
    ++input_generation;
    cx.notify();
}

// Also forgets a run still waiting for the outing list. Channel and lap loads go on, unlike in
// stop.
void ScriptPreview::cancel_run(kui::Context<ScriptPreview>& cx) {
    run_when_outings_arrive = false;
    clear_run(cx);
}

// Ends runs, channel loads and lap loads alike. The outing list has no token, so its answer is
// still applied, but with the waiting flag cleared it starts no run by itself.
void ScriptPreview::stop(kui::Context<ScriptPreview>& cx) {
    run_when_outings_arrive = false;
    channel_cancel_token.cancel();
    ++channel_generation;
    channels_loading = false;
    for (LapCatalog& catalog : lap_catalogs) {
        catalog.cancel_flag.cancel();
        ++catalog.generation;
        catalog.loading = false;
    }
    clear_run(cx);
}

void release_preview_in_background(kui::Context<ScriptPreview>& cx) {
    // The callback swaps the caches out and returns them together, so the old values leave the
    // preview in one step. The channel lists are replaced by empty lists, not null; only the
    // result becomes null, which stands for having none.
    release_caches_in_background(cx, [](ScriptPreview& preview) {
        preview.channel_cancel_token.cancel();
        ++preview.channel_generation;
        preview.channels_loading = false;
        for (LapCatalog& catalog : preview.lap_catalogs) {
            catalog.cancel_flag.cancel();
            ++catalog.generation;
            catalog.loading = false;
        }
        return std::tuple(std::exchange(preview.lap_catalogs, {}),
                          std::exchange(preview.recorded_channels,
                                        std::make_shared<const std::vector<RecordedChannel>>()),
                          std::exchange(preview.predefined_channels,
                                        std::make_shared<const std::vector<PredefinedChannel>>()),
                          std::exchange(preview.result, nullptr));
    });
}

// Does nothing while a run is going or while any number lies outside its declared range. With no
// outing chosen yet, the request is remembered and the list is fetched first.
void ScriptPreview::request_run(kui::Context<ScriptPreview>& cx) {
    if (running || !out_of_range_inputs.empty())
        return;
    if (outing) {
        start_preview(cx);
        return;
    }
    // Set before the load is requested: if a load is already under way, load_outings returns at
    // once, and that earlier load picks the flag up when it lands.
    run_when_outings_arrive = true;
    load_outings(cx);
}

// At most one load runs at a time, which is why this answer needs no generation number.
void ScriptPreview::load_outings(kui::Context<ScriptPreview>& cx) {
    if (outings_loading)
        return;
    outings_loading = true;
    cx.notify();
    const auto link = script_preview_link(cx.app());
    // Without a link the sources are null, which list_preview_outings turns into an error, so this
    // case is reported the same way as a failed listing.
    auto sources = link ? link->sources : nullptr;
    kui::App& app = cx.app();
    app.foreground()
        .spawn([weak = cx.weak_entity(), sources, &app]() -> kui::Task<void> {
            auto listing =
                app.background().spawn([sources] { return list_preview_outings(sources); });
            auto answer = co_await listing;
            (void)app.update(weak, [&](ScriptPreview& preview, kui::Context<ScriptPreview>& c) {
                preview.apply_outing_list(std::move(answer), c);
            });  // the preview closed meanwhile: the answer is dropped
        })
        .detach();
}

void ScriptPreview::apply_outing_list(
    std::expected<std::vector<PreviewOuting>, ApplicationError> answer,
    kui::Context<ScriptPreview>& cx) {
    outings_loading = false;
    // A failed listing leaves the old list and selection alone and only gives up the waiting run.
    if (!answer) {
        run_when_outings_arrive = false;
        message = answer.error().message;
        cx.notify();
        return;
    }
    // A selection that is still listed keeps its laps and result; only a vanished reference is
    // dropped, and with it the run that used it. Otherwise everything starts over with the first
    // entry: with B chosen and a new list of A and C, A is selected without laps or reference. An
    // empty list leaves no outing selected.
    if (outing && lists(*answer, *outing)) {
        if (reference_outing && !lists(*answer, *reference_outing)) {
            clear_run(cx);
            reference_outing.reset();
            reference_lap.reset();
        }
    } else {
        clear_run(cx);
        reset_input_controls(cx);
        outing = answer->empty() ? std::nullopt : std::optional(answer->front().id);
        lap.reset();
        reference_lap.reset();
        reference_outing.reset();
    }
    drop_in_background(std::exchange(outings, std::make_shared<const std::vector<PreviewOuting>>(
                                                  std::move(*answer))),
                       cx.app());
    // Runs after the selection is settled, because the catalogs are loaded for whatever outings
    // are chosen at this moment.
    reload_lap_catalogs(cx);
    // Comes after the clearing above, which empties the message.
    if (outings->empty())
        message = preview_no_outings_message;
    // The exchange uses the request up whether or not an outing was found, so a later refresh of
    // the list does not start a run nobody asked for.
    if (std::exchange(run_when_outings_arrive, false) && outing)
        start_preview(cx);
    cx.notify();
}

void ScriptPreview::start_preview(kui::Context<ScriptPreview>& cx) {
    if (!outing)
        return;
    kui::App& app = cx.app();
    auto text = editor_text.upgrade();
    if (!text)
        return;
    if (aggregation(app)) {
        start_aggregation(*text, cx);
        return;
    }
    const auto link = script_preview_link(app);
    if (!link) {
        message = preview_service_unavailable_message;
        cx.notify();
        return;
    }
    // The inputs are copied on the UI thread, so later choices cannot reach into this run. Without
    // a reference outing, the chosen outing is compared with itself.
    PreviewRunInputs inputs{.script = {},  // put in one piece off this thread, below
                            .script_path = script_path,
                            .library = current_library_scripts(app),
                            .settings = script_settings_snapshot(app),
                            .outing = *outing,
                            .reference_outing = reference_outing.value_or(*outing),
                            .lap = lap,
                            .reference_lap = reference_lap,
                            .overrides = input_overrides};
    // The order matters: clearing raises the generation and cancels the old token, so the running
    // flag, the new token and the number to compare with must all come after it. A number taken
    // earlier would make the run discard its own result.
    clear_run(cx);
    running = true;
    cancel_token = application::JobToken();
    const std::uint64_t run_generation = generation;
    // The editor's text is put in one piece on the background executor, then the run goes to the
    // service thread.
    app.foreground()
        .spawn([snapshot = app.read(*text).text_snapshot(), inputs = std::move(inputs),
                link = *link, cancel = cancel_token, weak = cx.weak_entity(), run_generation,
                &app]() mutable -> kui::Task<void> {
            auto flattening = app.background().spawn([snapshot] { return snapshot->to_string(); });
            inputs.script = co_await flattening;
            asio::co_spawn(
                link.executor,
                [inputs = std::move(inputs), link, cancel, weak, run_generation,
                 &app]() mutable -> application::Task<void> {
                    auto outcome = co_await run_preview(std::move(inputs), link, cancel);
                    deliver(app, weak, std::move(outcome), run_generation);
                },
                asio::detached);
        })
        .detach();
    cx.notify();
}

// Expects a chosen outing, which start_preview has checked. A channel, lap ranges and a service
// are needed too; the first one lacking sets a message and ends the attempt.
void ScriptPreview::start_aggregation(const kui::Entity<orsolt::ui::InputState>& text,
                                      kui::Context<ScriptPreview>& cx) {
    kui::App& app = cx.app();
    if (!aggregation_channel) {
        if (channels_loading) {
            message = preview_channels_loading_message;
        } else {
            // The request is not remembered: once the channels arrive, the user has to ask for the
            // run again.
            load_aggregation_channels(cx);
            message = preview_choose_channel_message;
        }
        cx.notify();
        return;
    }
    // Slot 0 is the catalog of the chosen outing; a reference outing plays no part in an
    // aggregation.
    if (lap_catalogs[0].lap_ranges->empty()) {
        message = preview_no_lap_ranges_message;
        cx.notify();
        return;
    }
    const auto link = script_preview_link(app);
    if (!link) {
        message = preview_service_unavailable_message;
        cx.notify();
        return;
    }
    AggregationRunRequest request{.editor_text = app.read(text).text_snapshot(),
                                  .script_path = script_path,
                                  .library = current_library_scripts(app),
                                  .channel = *aggregation_channel,
                                  .lap_ranges = *lap_catalogs[0].lap_ranges,
                                  .outing = *outing,
                                  .predefined_channels = predefined_channels,
                                  .recorded_channels = recorded_channels};
    // Numbers go to the script's arguments, channel bindings to its inputs.
    for (const auto& [name, value] : input_overrides) {
        const auto number = value.is_object() ? value.find("number") : value.end();
        // An override {"number": 2.5} arrives as the plain argument 2.5, while a value without a
        // numeric "number" member is passed on whole.
        if (value.is_object() && number != value.end() && number->is_number())
            request.arguments[name] = number->get<double>();
        else
            request.inputs[name] = value;
    }
    if (const auto settings = script_settings_snapshot(app); settings && !settings->empty())
        request.settings =
            application::write_value<application::records::units::ScriptSettings>(*settings);
    clear_run(cx);
    running = true;
    cancel_token = application::JobToken();
    const std::uint64_t run_generation = generation;
    // Reading the script and its declaration takes up to seconds: it runs on the background
    // executor, so neither the window nor the service thread waits for it; only the snapshot
    // wait and the worker's requests run on the service thread.
    app.foreground()
        .spawn([request = std::move(request), link = *link, cancel = cancel_token,
                weak = cx.weak_entity(), run_generation, &app]() mutable -> kui::Task<void> {
            auto preparing = app.background().spawn([request = std::move(request)]() mutable {
                return prepare_aggregation_run(std::move(request));
            });
            auto prepared = co_await preparing;
            // A failed preparation takes the same way back as a finished run, so it too is ignored
            // if the run was cleared in the meantime.
            if (!prepared) {
                deliver(app, weak, std::unexpected(std::move(prepared.error())), run_generation);
                co_return;
            }
            asio::co_spawn(
                link.executor,
                [prepared = std::move(*prepared), link, cancel, weak, run_generation,
                 &app]() mutable -> application::Task<void> {
                    auto outcome =
                        co_await run_preview_aggregation(std::move(prepared), link, cancel);
                    deliver(app, weak, std::move(outcome), run_generation);
                },
                asio::detached);
        })
        .detach();
    cx.notify();
}

namespace {

bool holds(const std::vector<RecordedChannel>& channels, const telemetry::ChannelName& name) {
    return std::ranges::any_of(channels,
                               [&](const RecordedChannel& entry) { return entry.channel == name; });
}

}  // namespace

// Loads the channels of the chosen outing. Any earlier load is cancelled and outdated first, even
// if no new one follows. Reloading the same outing keeps the current lists until the answer
// arrives; a different outing empties them at once, so its predecessor's channels are not offered.
// The chosen channel itself is kept, for the answer to judge.
void ScriptPreview::load_aggregation_channels(kui::Context<ScriptPreview>& cx) {
    channel_cancel_token.cancel();
    const std::uint64_t load_generation = ++channel_generation;
    channels_loading = false;
    if (!outing || channels_outing != outing) {
        // No outing now and none before: there is nothing to empty and nothing to repaint.
        if (!outing && !channels_outing)
            return;
        channels_outing = outing;
        channel_message.clear();
        drop_in_background(std::exchange(recorded_channels,
                                         std::make_shared<const std::vector<RecordedChannel>>()),
                           cx.app());
        drop_in_background(std::exchange(predefined_channels,
                                         std::make_shared<const std::vector<PredefinedChannel>>()),
                           cx.app());
        if (!outing) {
            cx.notify();
            return;
        }
    }
    const auto link = script_preview_link(cx.app());
    if (!link)
        return;
    channel_cancel_token = application::JobToken();
    channels_loading = true;
    channel_message.clear();
    cx.notify();
    kui::App& app = cx.app();
    asio::co_spawn(
        link->executor,
        [link = *link, cancel = channel_cancel_token, target = *outing, load_generation,
         weak = cx.weak_entity(), &app]() -> application::Task<void> {
            // Shared for the same reason as a run's outcome: it is either applied or, if the
            // preview has closed, dropped in the background.
            auto outcome = std::make_shared<std::expected<AggregationChannels, ApplicationError>>(
                co_await inspect_aggregation_channels(link.service, link.sources, cancel, target));
            app.foreground().post([&app, weak, outcome, load_generation] {
                const bool open =
                    app.update(weak,
                               [&](ScriptPreview& preview, kui::Context<ScriptPreview>& c) {
                                   preview.apply_aggregation_channels(std::move(*outcome),
                                                                      load_generation, c);
                               })
                        .has_value();
                if (!open)
                    drop_in_background(std::move(*outcome), app);
            });
        },
        asio::detached);
}

void ScriptPreview::apply_aggregation_channels(
    std::expected<AggregationChannels, ApplicationError> outcome, std::uint64_t load_generation,
    kui::Context<ScriptPreview>& cx) {
    // A newer load or a stop has raised the number since; the loading flag is left alone because
    // it may belong to that newer load.
    if (load_generation != channel_generation) {
        drop_in_background(std::move(outcome), cx.app());
        return;
    }
    channels_loading = false;
    if (!outcome) {
        channel_message = outcome.error().message;
        cx.notify();
        return;
    }
    // The current channel is kept if this outing recorded it, then the mapped speed channel is
    // tried, then the first recorded one. With "a" chosen, speed mapped to "v" and "b" and "v"
    // recorded, "v" is taken. This has to be decided before the recorded list is moved out below.
    std::optional<telemetry::ChannelName> chosen;
    if (aggregation_channel && holds(outcome->recorded, *aggregation_channel))
        chosen = aggregation_channel;
    else if (outcome->speed_mapping && holds(outcome->recorded, *outcome->speed_mapping))
        chosen = outcome->speed_mapping;
    else if (!outcome->recorded.empty())
        chosen = outcome->recorded.front().channel;
    aggregation_channel = std::move(chosen);
    if (!aggregation_channel)
        channel_message = preview_no_recorded_channels_message;
    drop_in_background(
        std::exchange(recorded_channels, std::make_shared<const std::vector<RecordedChannel>>(
                                             std::move(outcome->recorded))),
        cx.app());
    drop_in_background(
        std::exchange(predefined_channels, std::make_shared<const std::vector<PredefinedChannel>>(
                                               std::move(outcome->predefined))),
        cx.app());
    speed_mapping = std::move(outcome->speed_mapping);
    cx.notify();
}

void ScriptPreview::choose_aggregation_channel(telemetry::ChannelName channel,
                                               kui::Context<ScriptPreview>& cx) {
    if (aggregation_channel == channel)
        return;
    aggregation_channel = std::move(channel);
    cx.notify();
}

void ScriptPreview::apply_run_result(PreviewOutcome outcome, std::uint64_t run_generation,
                                     kui::Context<ScriptPreview>& cx) {
    // Checked before the running flag is touched, since that flag may already describe a newer
    // run.
    if (run_generation != generation) {
        drop_in_background(std::move(outcome), cx.app());
        return;
    }
    running = false;
    if (outcome) {
        // Compared before the swap, while the old declaration is still at hand. An equal
        // declaration keeps the input generation, so fields already on screen are not made anew
        // after each run.
        const bool same_controls = *input_controls == *(*outcome)->input_controls;
        drop_in_background(std::exchange(input_controls, (*outcome)->input_controls), cx.app());
        drop_in_background(std::exchange(result, std::move(*outcome)), cx.app());
        if (!same_controls)
            ++input_generation;  // fields made for the old declaration start afresh
    } else {
        // The earlier result was cleared when the run started, so the message stands alone. The
        // input controls stay, and the user can still change a value and run again.
        failed_busy = outcome.error().code == ErrorCode::busy;
        message = outcome.error().message;
    }
    cx.notify();
}

// Storing no value removes the override, so the script's own default applies again. The
// out-of-range mark goes as well; set_number_argument relies on this and puts the mark back
// afterwards if needed.
void ScriptPreview::set_input_override(const std::string& name, std::optional<Json> value,
                                       kui::Context<ScriptPreview>& cx) {
    clear_run(cx);
    if (auto found = out_of_range_inputs.find(name); found != out_of_range_inputs.end())
        out_of_range_inputs.erase(found);
    if (value)
        input_overrides[name] = std::move(*value);
    else if (auto found = input_overrides.find(name); found != input_overrides.end())
        input_overrides.erase(found);
    cx.notify();
}

// Laps belong to an outing, so both lap choices are dropped along with the inputs. The reference
// outing is kept. The new id must be stored before the catalogs are reloaded, because the reload
// reads it.
void ScriptPreview::choose_outing(const application::Uuid& id, kui::Context<ScriptPreview>& cx) {
    if (outing == id)
        return;
    clear_run(cx);
    reset_input_controls(cx);
    outing = id;
    lap.reset();
    reference_lap.reset();
    reload_lap_catalogs(cx);
    cx.notify();
}

// No id means the chosen outing serves as its own reference. The inputs are kept, unlike when the
// outing itself changes.
void ScriptPreview::choose_reference_outing(std::optional<application::Uuid> id,
                                            kui::Context<ScriptPreview>& cx) {
    if (reference_outing == id)
        return;
    clear_run(cx);
    reference_outing = id;
    reference_lap.reset();
    reference_lap_label.clear();
    reload_lap_catalogs(cx);
    cx.notify();
}

namespace {

// The pointer leads into the given value and is good only as long as that value is. Null covers
// both a value that is no object and an absent key.
const Json* member_of(const Json& value, std::string_view key) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

}  // namespace

void ScriptPreview::set_number_argument(const std::string& name, std::optional<double> value,
                                        kui::Context<ScriptPreview>& cx) {
    const InputControl* control = nullptr;
    for (const InputControl& candidate : *input_controls)
        if (const Json* n = member_of(candidate, "name"); n && *n == name)
            control = &candidate;
    // A name the current declaration does not contain is ignored, so no override is stored for an
    // input the script lacks.
    if (control == nullptr)
        return;
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const Json* member = member_of(*control, key);
        return member && member->is_number() ? std::optional(member->get<double>()) : std::nullopt;
    };
    // A value equal to the default is stored as no override at all. With default 5 and max 10,
    // entering 5 removes the override and 12 stores {"number": 12}.
    std::optional<Json> wanted;
    if (value && value != number("default"))
        wanted = Json{{"number", *value}};
    set_input_override(name, std::move(wanted), cx);
    // Has to follow set_input_override, which removes the mark. The limits are inclusive: with max
    // 10, 10 is accepted, while 12 is stored but marked, and request_run refuses to start until it
    // is changed.
    const bool outside = value && ((number("min") && *value < *number("min")) ||
                                   (number("max") && *value > *number("max")));
    if (outside != out_of_range_inputs.contains(name)) {
        if (outside)
            out_of_range_inputs.insert(name);
        else
            out_of_range_inputs.erase(name);
        cx.notify();
    }
}

// One method serves both laps; the flag picks which id and label are written. No choice clears
// both of them.
void ScriptPreview::choose_lap(std::optional<LapChoice> choice, bool reference,
                               kui::Context<ScriptPreview>& cx) {
    std::optional<application::Uuid>& chosen = reference ? reference_lap : lap;
    std::string& label = reference ? reference_lap_label : lap_label;
    clear_run(cx);
    chosen = choice ? std::optional(choice->id) : std::nullopt;
    label = choice ? std::move(choice->label) : std::string();
    cx.notify();
}

// Slot 1 is used only for a reference outing that differs from the chosen one. With A as both, the
// two share slot 0 and the catalog is loaded once.
std::size_t ScriptPreview::reference_slot() const {
    return reference_outing && (!outing || *reference_outing != *outing) ? 1 : 0;
}

// Loads one page of laps, beginning at the offset, into the slot of the outing concerned. Without
// a reference outing, a reference request falls back to the chosen outing in slot 0.
void ScriptPreview::load_lap_catalog(bool reference, std::uint64_t offset,
                                     kui::Context<ScriptPreview>& cx) {
    const bool elsewhere = reference && reference_outing;
    const std::optional<application::Uuid> target = elsewhere ? reference_outing : outing;
    const std::size_t slot = elsewhere ? reference_slot() : 0;
    LapCatalog& catalog = lap_catalogs[slot];
    if (!catalog.outing && !target)
        return;
    // The slot now serves another outing, so its old laps, messages and paging are cleared before
    // anything can be shown under the wrong outing. For the same outing the present page stays
    // until the new one lands.
    if (catalog.outing != target) {
        catalog.cancel_flag.cancel();
        ++catalog.generation;
        catalog.loading = false;
        catalog.message.clear();
        catalog.outing = target;
        catalog.next_offset.reset();
        catalog.offset = 0;
        drop_in_background(
            std::exchange(catalog.laps, std::make_shared<const std::vector<LapChoice>>()),
            cx.app());
        drop_in_background(
            std::exchange(catalog.lap_ranges, std::make_shared<const std::vector<LapRange>>()),
            cx.app());
        drop_in_background(
            std::exchange(catalog.reference_laps, std::make_shared<const std::vector<LapChoice>>()),
            cx.app());
        if (!target)
            return;
    }
    const auto link = script_preview_link(cx.app());
    if (!link)
        return;
    // Needed even when the outing is unchanged: asking for another page while one is loading must
    // outdate the first, or whichever answered last would win.
    catalog.cancel_flag.cancel();
    catalog.cancel_flag = application::JobToken();
    const std::uint64_t slot_generation = ++catalog.generation;
    catalog.loading = true;
    catalog.message.clear();
    cx.notify();
    kui::App& app = cx.app();
    asio::co_spawn(
        link->executor,
        [link = *link, cancel = catalog.cancel_flag, outing = *target, offset, slot,
         slot_generation, weak = cx.weak_entity(), &app]() -> application::Task<void> {
            auto page = std::make_shared<std::expected<LapCatalogPage, ApplicationError>>(
                co_await query_preview_catalog(link.service, link.sources, cancel, outing, offset));
            app.foreground().post([&app, weak, page, slot, slot_generation, offset] {
                (void)app.update(weak, [&](ScriptPreview& preview, kui::Context<ScriptPreview>& c) {
                    preview.apply_lap_catalog_page(slot, slot_generation, offset, std::move(*page),
                                                   c);
                });  // the preview closed meanwhile: the page is dropped
            });
        },
        asio::detached);
}

void ScriptPreview::reload_lap_catalogs(kui::Context<ScriptPreview>& cx) {
    load_lap_catalog(false, 0, cx);
    // No separate reference outing is in use, so a load for slot 1 is ended and its message
    // removed. Its laps are left where they are.
    if (reference_slot() == 0) {
        LapCatalog& unused = lap_catalogs[1];
        unused.cancel_flag.cancel();
        ++unused.generation;
        unused.loading = false;
        unused.message.clear();
    } else {
        load_lap_catalog(true, 0, cx);
    }
    // Comes last and only for aggregations, because ordinary previews have no channel to choose.
    if (aggregation(cx.app()))
        load_aggregation_channels(cx);
}

void ScriptPreview::apply_lap_catalog_page(std::size_t slot, std::uint64_t slot_generation,
                                           std::uint64_t offset,
                                           std::expected<LapCatalogPage, ApplicationError> page,
                                           kui::Context<ScriptPreview>& cx) {
    LapCatalog& catalog = lap_catalogs[slot];
    // Each slot counts for itself, so a newer load for the reference outing does not discard the
    // page of the chosen one.
    if (catalog.generation != slot_generation) {
        drop_in_background(std::move(page), cx.app());
        return;
    }
    catalog.loading = false;
    // On failure only the message changes; laps already shown for this outing remain, together
    // with their offset.
    if (!page) {
        catalog.message = page.error().message;
        cx.notify();
        return;
    }
    // A page replaces the one before it and is not appended. The offset tells where the shown page
    // begins, next_offset where the following one would.
    catalog.next_offset = page->next_offset;
    catalog.offset = offset;
    catalog.total = page->total;
    auto laps = std::make_shared<const std::vector<LapChoice>>(std::move(page->laps));
    drop_in_background(std::exchange(catalog.laps, laps), cx.app());
    drop_in_background(
        std::exchange(catalog.lap_ranges,
                      std::make_shared<const std::vector<LapRange>>(std::move(page->lap_ranges))),
        cx.app());
    drop_in_background(
        std::exchange(catalog.reference_laps, std::make_shared<const std::vector<LapChoice>>(
                                                  std::move(page->reference_laps))),
        cx.app());
    // Having no laps at all is reported first. Laps of which none can serve as a reference matter
    // only in slot 1, since slot 0 still offers them as the main lap.
    if (catalog.laps->empty())
        catalog.message = preview_no_laps_message;
    else if (slot == 1 && catalog.reference_laps->empty())
        catalog.message = preview_no_reference_laps_message;
    else
        catalog.message.clear();
    cx.notify();
}

}  // namespace kelvanor::desk
