#include "kelvanor-desk/scripts_window/script_preview.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/scripts_window/script_preview_run.hpp"
#include "kelvanor-desk/util/desktop_helpers.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

std::shared_ptr<const LibraryScript> library_entry(const std::string& path, const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr)
        return nullptr;
    for (const auto& script : *registry->entity.read(app).scripts)
        if (script && script->file_name == path)
            return script;
    return nullptr;
}

LibraryScripts library_snapshot(const kui::App& app) {
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    return registry ? registry->entity.read(app).scripts : LibraryScripts{};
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
    auto held = std::make_shared<PreviewOutcome>(std::move(outcome));
    app.foreground().post([&app, weak, held, generation] {
        const bool open = app.update(weak,
                                     [&](ScriptPreview& preview, kui::Context<ScriptPreview>& cx) {
                                         preview.apply_run_result(std::move(*held), generation, cx);
                                     })
                              .has_value();
        if (!open)
            drop_in_background(std::move(*held), app);
    });
}

}  // namespace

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

std::vector<PreviewOuting> read_preview_outings(const Json& listed) {
    std::vector<PreviewOuting> out;
    const auto found = listed.is_object() ? listed.find("outings") : listed.end();
    if (!listed.is_object() || found == listed.end() || !found->is_array())
        return out;
    for (const Json& item : *found) {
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

ScriptPreview ScriptPreview::make(std::string script_path,
                                  kui::WeakEntity<orsolt::ui::InputState> editor_text) {
    ScriptPreview preview;
    preview.script_path = std::move(script_path);
    preview.editor_text = std::move(editor_text);
    return preview;
}

bool ScriptPreview::aggregation(const kui::App& app) const {
    const auto entry = library_entry(script_path, app);
    return entry && !entry->module && entry->kind == ScriptKind::Aggregation;
}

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

void ScriptPreview::reset_input_controls(kui::Context<ScriptPreview>& cx) {
    if (!input_controls->empty())
        drop_in_background(std::exchange(input_controls, nullptr), cx.app());
    input_controls = std::make_shared<const std::vector<InputControl>>();
    input_overrides.clear();
    out_of_range_inputs.clear();
    ++input_generation;
    cx.notify();
}

void ScriptPreview::cancel_run(kui::Context<ScriptPreview>& cx) {
    run_when_outings_arrive = false;
    clear_run(cx);
}

void ScriptPreview::stop(kui::Context<ScriptPreview>& cx) {
    run_when_outings_arrive = false;
    clear_run(cx);
}

void ScriptPreview::request_run(kui::Context<ScriptPreview>& cx) {
    if (running || !out_of_range_inputs.empty())
        return;
    if (outing) {
        start_preview(cx);
        return;
    }
    run_when_outings_arrive = true;
    load_outings(cx);
}

void ScriptPreview::load_outings(kui::Context<ScriptPreview>& cx) {
    if (outings_loading)
        return;
    outings_loading = true;
    cx.notify();
    const auto link = script_preview_link(cx.app());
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
    if (!answer) {
        run_when_outings_arrive = false;
        message = answer.error().message;
        cx.notify();
        return;
    }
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
    if (outings->empty())
        message = preview_no_outings_message;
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
        // Aggregations are evaluated lap by lap over a chosen channel.
        message = preview_choose_channel_message;
        cx.notify();
        return;
    }
    const auto link = script_preview_link(app);
    if (!link) {
        message = preview_service_unavailable_message;
        cx.notify();
        return;
    }
    PreviewRunInputs inputs{.script = app.read(*text).text(),
                            .script_path = script_path,
                            .library = library_snapshot(app),
                            .settings = script_settings_snapshot(app),
                            .outing = *outing,
                            .reference_outing = reference_outing.value_or(*outing),
                            .lap = lap,
                            .reference_lap = reference_lap,
                            .overrides = input_overrides};
    clear_run(cx);
    running = true;
    cancel_token = application::JobToken();
    const std::uint64_t run_generation = generation;
    asio::co_spawn(
        link->executor,
        [inputs = std::move(inputs), link = *link, cancel = cancel_token, weak = cx.weak_entity(),
         run_generation, &app]() mutable -> application::Task<void> {
            auto outcome = co_await run_preview(std::move(inputs), link, cancel);
            deliver(app, weak, std::move(outcome), run_generation);
        },
        asio::detached);
    cx.notify();
}

void ScriptPreview::apply_run_result(PreviewOutcome outcome, std::uint64_t run_generation,
                                     kui::Context<ScriptPreview>& cx) {
    if (run_generation != generation) {
        drop_in_background(std::move(outcome), cx.app());
        return;
    }
    running = false;
    if (outcome) {
        drop_in_background(std::exchange(input_controls, (*outcome)->input_controls), cx.app());
        result = std::move(*outcome);
    } else {
        failed_busy = outcome.error().code == ErrorCode::busy;
        message = outcome.error().message;
    }
    cx.notify();
}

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

void ScriptPreview::choose_outing(const application::Uuid& id, kui::Context<ScriptPreview>& cx) {
    if (outing == id)
        return;
    clear_run(cx);
    reset_input_controls(cx);
    outing = id;
    lap.reset();
    reference_lap.reset();
    reference_outing.reset();
    cx.notify();
}

}  // namespace kelvanor::desk
