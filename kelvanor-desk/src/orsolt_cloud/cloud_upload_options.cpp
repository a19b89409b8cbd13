#include "kelvanor-desk/orsolt_cloud/cloud_upload_options.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "orsolt-api-client/api_client.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using orsolt::api::ApiClient;
using orsolt::api::ApiError;
using orsolt::api::records::UploadOption;
using Outcome = std::expected<UploadOptionsPage, ApiError>;

Outcome event_options(const ApiClient& client, orsolt::api::ResourceQuery query) {
    auto page = client.list_events(std::move(query));
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    UploadOptionsPage options{.items = {}, .next_cursor = page->next_cursor};
    for (const auto& event : page->items) {
        options.items.push_back(
            {.id = event.id,
             .name = event.name,
             .starts_at = event.starts_at,
             .ends_at = event.ends_at,
             .track_name = event.track ? std::optional(event.track->name) : std::nullopt});
    }
    return options;
}

Outcome track_definition_options(const ApiClient& client, orsolt::api::ResourceQuery query) {
    auto page = client.list_track_definitions(std::move(query));
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    UploadOptionsPage options{.items = {}, .next_cursor = page->next_cursor};
    for (const auto& definition : page->items) {
        options.items.push_back({.id = definition.id,
                                 .name = definition.name,
                                 .starts_at = std::nullopt,
                                 .ends_at = std::nullopt,
                                 .track_name = definition.track.name});
    }
    return options;
}

Outcome listed_options(const ApiClient& client, orsolt::api::ResourceQuery query,
                       const std::string& selection) {
    auto page = client.upload_options(std::move(query), selection);
    if (!page) {
        return std::unexpected(std::move(page.error()));
    }
    return UploadOptionsPage{.items = std::move(page->items), .next_cursor = page->next_cursor};
}

UploadOptionsFailure failure_of(const ApiError& error) {
    using Kind = ApiError::Kind;
    const bool replied = error.kind == Kind::problem || error.kind == Kind::unexpected_status ||
                         error.kind == Kind::undecodable_reply;
    const std::optional<long> status = replied ? std::optional(error.status) : std::nullopt;
    const bool terminal =
        status && (*status == 400 || *status == 401 || *status == 403 || *status == 409);
    return {.message = error.text(), .status = status, .terminal = terminal};
}

}  // namespace

std::expected<UploadOptionsPage, UploadOptionsFailure> fetch_upload_options(
    CloudSession& session, const orsolt::api::ResourceQuery& query, const std::string& selection) {
    // Every attempt sends its own copy of the query.
    auto outcome = with_cloud_token(session, [&](const ApiClient& client) -> Outcome {
        if (selection == "filter_event") {
            return event_options(client, query);
        }
        if (selection == "track_definition") {
            return track_definition_options(client, query);
        }
        return listed_options(client, query, selection);
    });
    if (!outcome) {
        return std::unexpected(
            UploadOptionsFailure{.message = outcome.error(),
                                 .status = std::nullopt,
                                 .terminal = outcome.error() == session_expired_message});
    }
    if (!*outcome) {
        return std::unexpected(failure_of(outcome->error()));
    }
    return std::move(**outcome);
}

namespace {

constexpr std::uint32_t event_choice_page_size = 50;

kui::Task<void> fill_event_choices(kui::WeakEntity<UploadSearchSelect> select,
                                   std::shared_ptr<CloudRuntimeHost> host, std::string team_id,
                                   kui::App& app) {
    auto fetched = app.background().spawn([host, team_id] {
        std::expected<UploadOptionsPage, UploadOptionsFailure> page =
            std::unexpected(UploadOptionsFailure{
                .message = session_expired_message, .status = std::nullopt, .terminal = true});
        if (auto session = host->session_loop().current_session()) {
            orsolt::api::ResourceQuery query;
            query.organization_id = team_id;
            query.limit = event_choice_page_size;
            page = fetch_upload_options(*session, query, "filter_event");
        }
        return page;
    });
    auto page = co_await fetched;
    if (!page) {
        telemetry::module_logger("kelvanor_desk::orsolt_cloud")
            ->warn("the upload dialog's events did not load");
        co_return;
    }
    std::vector<CloudSelectOption> options;
    for (const auto& item : page->items) {
        options.push_back({.value = item.id, .label = item.name});
    }
    (void)app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options(std::move(options), cx);
    });  // a dialog closed meanwhile takes no choices
}

}  // namespace

void load_upload_event_choices(const kui::Entity<UploadView>& view,
                               std::shared_ptr<CloudRuntimeHost> host, std::string team_id,
                               kui::Window& window, kui::App& app) {
    if (!host) {
        return;
    }
    auto select = UploadSearchSelect::create("Search events", window, app);
    auto load = app.foreground().spawn(
        [weak = select.downgrade(), host = std::move(host), team_id = std::move(team_id), &app] {
            return fill_event_choices(weak, host, team_id, app);
        });
    app.update(view, [&](UploadView& v, kui::Context<UploadView>& cx) {
        v.event_select = select;
        v.event_load = std::move(load);
        cx.notify();
    });
}

}  // namespace kelvanor::desk
