#include "kelvanor-desk/orsolt_cloud/cloud_upload_options.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_event_choices.hpp"

#include "kelvanor-desk-model/state/cloud_error_status.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/paged_choice_footer.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "orsolt-api-client/api_client.hpp"

#include <chrono>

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
        options.items.push_back(event_upload_option(event));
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
    const CloudErrorStatus status = cloud_error_status(
        {.text = error.text(),
         .http_status = replied ? std::optional<long>(error.status) : std::nullopt});
    return {.message = status.text, .status = status.status, .terminal = status.known};
}

}  // namespace

UploadOption event_upload_option(const catalog::EventSummary& event) {
    // An event listed without a time shows none.
    const auto time = [](const std::string& text) {
        return text.empty() ? std::nullopt : std::optional(text);
    };
    return {.id = event.id,
            .name = event.name,
            .starts_at = time(event.starts_at),
            .ends_at = time(event.ends_at),
            .track_name = event.track ? std::optional(event.track->name) : std::nullopt};
}

std::string upload_option_label(const UploadOption& option) {
    std::string label = option.name;
    if (option.track_name && !option.track_name->empty())
        label += ", " + *option.track_name;
    if (option.starts_at)
        label += ", " + format_cloud_timestamp(*option.starts_at);
    if (option.ends_at)
        label += "\u2013" + format_cloud_timestamp(*option.ends_at);
    return label;
}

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

constexpr std::uint32_t upload_choice_page_size = 50;
// How long the search text must stay unchanged before its choices are asked for.
constexpr auto upload_search_delay = std::chrono::milliseconds(250);

std::optional<std::string> chosen_team_id(const UploadView& view) {
    const CloudSelectOption* chosen = view.team_select.selected_option();
    return chosen ? std::optional(chosen->value) : std::nullopt;
}

// The load of one page, run on the pool in the session `asked_in`.
UploadChoiceOutcome load_choice_page(const UploadChoicePage& page,
                                     const std::shared_ptr<CloudSession>& asked_in) {
    if (!asked_in)
        return std::unexpected(UploadOptionsFailure{
            .message = session_expired_message, .status = std::nullopt, .terminal = true});
    orsolt::api::ResourceQuery query;
    query.organization_id = page.load.team_id;
    query.event_id = page.load.event_id;
    query.limit = upload_choice_page_size;
    query.cursor = page.cursor;
    // The search goes with every page, empty while nothing is typed.
    query.q = page.query;
    return fetch_upload_options(*asked_in, query, page.load.selection);
}

}  // namespace

kui::Task<void> fill_upload_choices(kui::WeakEntity<UploadSearchSelect> select,
                                    kui::WeakEntity<PagedChoiceList> pages,
                                    std::shared_ptr<CloudRuntimeHost> host, UploadChoicePage page,
                                    kui::Task<UploadChoiceOutcome> load,
                                    std::shared_ptr<CloudSession> asked_in, kui::App& app) {
    UploadChoiceOutcome answer = co_await load;
    // A load that ended without an answer can be tried again.
    std::expected<UploadOptionsPage, UploadOptionsFailure> result =
        std::unexpected(UploadOptionsFailure{
            .message = choices_not_loaded_message, .status = std::nullopt, .terminal = false});
    if (answer)
        result = std::move(*answer);
    const bool session_changed = asked_in != host->session_loop().current_session();
    if (session_changed)
        result = std::unexpected(UploadOptionsFailure{
            .message = session_expired_message, .status = std::nullopt, .terminal = true});
    std::vector<CloudSelectOption> options{{.value = "", .label = page.load.first_label}};
    if (result) {
        for (const auto& item : result->items) {
            options.push_back({.value = item.id, .label = upload_option_label(item)});
        }
    }
    (void)app.update(pages, [&](PagedChoiceList& list, kui::Context<PagedChoiceList>& cx) {
        list.loading = false;
        if (result) {
            list.error.reset();
            list.next_cursor = result->next_cursor;
        } else {
            list.error = result.error().message;
        }
        cx.notify();
    });
    if (session_changed)
        (void)app.update(select, [](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
            s.clear(cx);  // a choice of the ended session is no choice in the new one
        });
    if (!result) {
        // No page came: the list offers its first choice and the choice kept, with the error and
        // Retry below them.
        options.resize(1);
        (void)app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
            s.set_options(std::move(options), cx);
        });
        co_return;
    }
    // A page that preselects its first choice tells its owner even when it holds none, so that
    // what depends on the choice follows "nothing chosen".
    const bool listed = options.size() > 1;
    (void)app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options(std::move(options), cx);
        if (!page.preselect_first || s.chosen())
            return;
        if (listed)
            s.choose(1, cx);
        else
            s.announce_choice(cx);
    });  // a dialog closed meanwhile takes no choices
}

namespace {

// Asks for the list's current page (its last cursor, its search text) of the select's choices.
void fetch_page(PagedChoiceList& list, kui::WeakEntity<PagedChoiceList> self,
                kui::WeakEntity<UploadSearchSelect> select, std::shared_ptr<CloudRuntimeHost> host,
                UploadChoiceLoad load, bool preselect_first, kui::App& app) {
    UploadChoicePage page{.load = std::move(load),
                          .cursor = list.page_cursors.empty() || list.page_cursors.back().empty()
                                        ? std::nullopt
                                        : std::optional(list.page_cursors.back()),
                          .query = list.query,
                          .preselect_first = preselect_first};
    list.loading = true;
    list.error.reset();
    // Until the page comes the list offers its first choice and the choice kept, never the
    // choices of another page or search.
    (void)app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& cx) {
        s.set_options({{.value = "", .label = page.load.first_label}}, cx);
    });
    // The session the page is asked in: an answer that comes after a sign-out or a new sign-in
    // belongs to another session.
    std::shared_ptr<CloudSession> asked_in = host->session_loop().current_session();
    kui::Task<UploadChoiceOutcome> page_load = app.background().spawn([page, asked_in] {
        return guarded_choice_load([&] { return load_choice_page(page, asked_in); });
    });
    // A new fetch of the list replaces (and so ends) the one running for it.
    list.running = std::make_shared<kui::Task<void>>(app.foreground().spawn(
        [select = std::move(select), self = std::move(self), host = std::move(host),
         page = std::move(page), page_load = std::move(page_load), asked_in = std::move(asked_in),
         &app]() mutable {
            return fill_upload_choices(select, self, host, page, std::move(page_load), asked_in,
                                       app);
        }));
}

// The search text changed: the first page of the new text is asked for once the person has
// stopped typing for a moment.
void search_choices(const kui::WeakEntity<PagedChoiceList>& pages, const std::string& query,
                    kui::App& app) {
    (void)app.update(pages, [&](PagedChoiceList& list, kui::Context<PagedChoiceList>& cx) {
        list.query = query;
        list.page_cursors.assign(1, "");  // the first page has no cursor
        list.next_cursor.reset();
        list.loading = true;
        list.running.reset();
        const std::uint64_t epoch = ++list.search_epoch;
        app.foreground().post_after(upload_search_delay, [pages, epoch, &app] {
            (void)app.update(pages, [&](PagedChoiceList& l, kui::Context<PagedChoiceList>& c) {
                if (l.search_epoch != epoch || !l.fetch_current)
                    return;
                l.fetch_current(l, app);
                c.notify();
            });
        });
        cx.notify();
    });
}

}  // namespace

kui::Entity<PagedChoiceList> start_choice_pages(const kui::Entity<UploadSearchSelect>& select,
                                                UploadChoiceLoad load,
                                                std::shared_ptr<CloudRuntimeHost> host,
                                                kui::App& app) {
    // Until its first page comes the select offers its first choice ("No Track Definition"); it
    // has its scope now.
    app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>& scx) {
        s.set_options({{.value = "", .label = load.first_label}}, scx);
        s.set_scoped(true, scx);
    });
    auto pages = app.new_entity_with(PagedChoiceList{.page_cursors = {""}});
    app.update(pages, [&](PagedChoiceList& list, kui::Context<PagedChoiceList>& pcx) {
        list.fetch_current = [self = pcx.weak_entity(), select = select.downgrade(), host = host,
                              load](PagedChoiceList& l, kui::App& a) {
            fetch_page(l, self, select, host, load, false, a);
        };
        const bool preselect = load.preselect_first;
        fetch_page(list, pcx.weak_entity(), select.downgrade(), std::move(host), std::move(load),
                   preselect, app);
    });
    app.update(select, [&](UploadSearchSelect& s, kui::Context<UploadSearchSelect>&) {
        s.set_remote_search([weak = pages.downgrade()](const std::string& query, kui::App& a) {
            search_choices(weak, query, a);
        });
    });
    return pages;
}

void UploadView::load_choices(const kui::Entity<UploadSearchSelect>& select, UploadChoiceLoad load,
                              kui::Context<UploadView>& cx) {
    if (!host)
        return;
    auto pages = start_choice_pages(select, std::move(load), host, cx.app());
    subscriptions.push_back(cx.observe(
        pages, [](UploadView&, const auto&, kui::Context<UploadView>& c) { c.notify(); }));
    choice_pages.insert_or_assign(select.id(), std::move(pages));
}

namespace {

// A select whose scope changed forgets its pages: a load still running for the old scope ends
// here, so its answer can never refill the cleared select.
void clear_choices(UploadView& view, const kui::Entity<UploadSearchSelect>& select, kui::App& app) {
    app.update(select, [](UploadSearchSelect& s, auto& scx) {
        s.clear(scx);
        s.set_scoped(false, scx);
    });
    const auto pages = view.choice_pages.find(select.id());
    if (pages == view.choice_pages.end())
        return;
    app.update(pages->second, [](PagedChoiceList& list, kui::Context<PagedChoiceList>& pcx) {
        list.running.reset();
        list.loading = false;
        pcx.notify();
    });
    view.choice_pages.erase(pages);
}

}  // namespace

void UploadView::team_changed(kui::Context<UploadView>& cx) {
    const std::optional<std::string> team = chosen_team_id(*this);
    for (auto* select : {&track_definition_select, &event_select, &session_select, &car_select}) {
        if (*select)
            clear_choices(*this, **select, cx.app());
    }
    if (!team)
        return;
    if (track_definition_select)
        load_choices(*track_definition_select,
                     {.selection = "track_definition",
                      .first_label = "No Track Definition",
                      .team_id = *team,
                      .preselect_first = true},
                     cx);
    if (event_select)
        load_choices(*event_select,
                     {.selection = "event",
                      .first_label = "No event",
                      .team_id = *team,
                      .preselect_first = true},
                     cx);
}

void UploadView::event_changed(kui::Context<UploadView>& cx) {
    const std::optional<std::string> team = chosen_team_id(*this);
    std::optional<std::string> event;
    if (event_select) {
        if (const auto& chosen = event_select->read(cx.app()).chosen();
            chosen && !chosen->value.empty())
            event = chosen->value;
    }
    for (auto* select : {&session_select, &car_select}) {
        if (*select)
            clear_choices(*this, **select, cx.app());
    }
    // Sessions and cars belong to an event: none is offered before one is chosen.
    if (!team || !event || !session_select || !car_select)
        return;
    load_choices(
        *session_select,
        {.selection = "session", .first_label = "No session", .team_id = *team, .event_id = event},
        cx);
    load_choices(
        *car_select,
        {.selection = "device", .first_label = "No car", .team_id = *team, .event_id = event}, cx);
}

void load_upload_choices(const kui::Entity<UploadView>& view,
                         std::shared_ptr<CloudRuntimeHost> host, kui::Window& window,
                         kui::App& app) {
    if (!host) {
        return;
    }
    const bool laps = view.read(app).kind == upload_kind_laps;
    // Every select searches all of the cloud's choices, not only the page it shows.
    auto make = [&] {
        return UploadSearchSelect::create(std::string(search_all_choices_hint), window, app);
    };
    app.update(view, [&](UploadView& v, kui::Context<UploadView>& cx) {
        v.host = std::move(host);
        if (laps) {
            v.track_definition_select = make();
        } else {
            v.event_select = make();
            v.session_select = make();
            v.car_select = make();
            v.subscriptions.push_back(cx.subscribe<UploadChoiceChanged>(
                *v.event_select, [](UploadView& u, const kui::Entity<UploadSearchSelect>&,
                                    const UploadChoiceChanged&,
                                    kui::Context<UploadView>& c) { u.event_changed(c); }));
        }
        v.team_changed(cx);
        cx.notify();
    });
}

}  // namespace kelvanor::desk
