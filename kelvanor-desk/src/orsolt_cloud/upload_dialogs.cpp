/*
 * Builds the upload dialogs and, on confirm, turns their state into an upload started on
 * OrsoltCloud. A team dialog pairs a finished request with a team select; a files dialog shows an
 * UploadView, whose loaded selects are first copied into its further_selects and then read, in
 * order, into a FilesUpload. The forms and their handlers own copies of the dialog data, while the
 * cloud is held weakly and may be gone by the time of the click. A confirm handler returns false
 * when nothing was started. A files upload also needs the session counter its view was created
 * with to be the runtime's current one.
 */
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

// The slots a form sends besides its team. On confirm the loaded choices fill them from the first
// on, and choices beyond the count are not sent.
constexpr std::size_t outing_further_selects = 3;
constexpr std::size_t laps_further_selects = 1;
// The fields of an upload form, apart from the dialog's edges and from each other.
constexpr float form_padding_px = 16;
constexpr float form_gap_px = 12;

// Gives nullopt when nothing is selected or the selected value names none of the teams. The team
// is copied out, so the result does not depend on the dialog's list staying alive.
std::optional<OrganizationRef> chosen_team(const CloudSelect& select,
                                           const std::vector<OrganizationRef>& teams) {
    const CloudSelectOption* chosen = select.selected_option();
    if (!chosen)
        return std::nullopt;
    const OrganizationRef* team = find_team(teams, chosen->value);
    if (!team)
        return std::nullopt;
    return *team;
}

// The frame every upload confirmation shares: its title, width and "Upload" button.
DialogForm upload_form(const std::string& title, const std::string& confirm_id, float width_px) {
    DialogForm form;
    form.width = kui::px(width_px);
    form.title = title;
    form.confirm_id = confirm_id;
    form.buttons.confirm_label = "Upload";
    form.buttons.cancel_label = "Cancel";
    return form;
}

// Starts the upload of the dialog's request for the chosen team; false when nothing started.
template <class Request, class Start>
bool confirm_team_upload(const TeamUploadDialogData& data, kui::App& app, Start start) {
    auto cloud = data.cloud.upgrade();
    std::optional<OrganizationRef> team = chosen_team(data.team_select.read(app), data.teams);
    // The request is a variant: get_if gives null when the dialog holds the other kind of request,
    // and then nothing starts.
    const auto* request = std::get_if<Request>(data.request.get());
    if (!cloud || !team || !request)
        return false;
    app.update(*cloud, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
        start(state, *request, std::move(*team), cx);
    });
    return true;
}

// Reads the view without changing it, so a refused build can be tried again after the person has
// completed the form.
std::optional<FilesUpload> build_files_upload(std::uint8_t kind, const UploadView& view,
                                              const FilesUploadRequest& request,
                                              std::uint64_t current_session) {
    // The teams and choices were gathered under the view's own session: a view created at counter
    // 4 builds nothing once the runtime is at 5.
    if (view.session_counter != current_session)
        return std::nullopt;
    std::optional<OrganizationRef> team = chosen_team(view.team_select, view.teams);
    if (!team)
        return std::nullopt;
    FilesUpload upload{.kind = kind, .request = request, .team = std::move(*team), .choices = {}};
    // A choice is known by its position, so an empty slot still adds a nullopt. With only the
    // second of three slots chosen, the result is nullopt, the value, nullopt; skipping the empty
    // ones would move the value to the first place.
    for (const CloudSelect& select : view.further_selects) {
        const CloudSelectOption* chosen = select.selected_option();
        upload.choices.push_back(chosen ? std::optional(chosen->value) : std::nullopt);
    }
    return upload;
}

// Fills the view inside its own entity's construction, because the team field's callback needs a
// weak handle to that entity. The view keeps the field, so a strong handle there would have the
// two keep each other alive.
kui::Entity<UploadView> create_upload_view(std::uint8_t kind, std::size_t further,
                                           const OutingDialogData& data, kui::Window& window,
                                           kui::App& app) {
    return app.new_entity<UploadView>([&](kui::Context<UploadView>& cx) {
        UploadView view;
        view.kind = kind;
        view.teams = data.teams;
        view.team_select = team_select_for(data.teams, data.active_team_id);
        view.team_field = CloudSelectField::make(
            "Team", view.team_select,
            [weak = cx.weak_entity()](std::optional<std::size_t> chosen, kui::App& a) {
                (void)a.update(weak, [&](UploadView& v, kui::Context<UploadView>& c) {
                    // The pick is stored in the view's own select, the one chosen_team reads on
                    // confirm, and is in place before team_changed runs.
                    v.team_select.selected = chosen;
                    v.team_changed(c);
                    c.notify();
                });
            },
            window, cx.app());
        // These slots are not drawn by render; confirm_files_upload_dialog fills them from the
        // searchable selects.
        view.further_selects.resize(further);
        view.session_counter = data.session_counter;
        return view;
    });
}

}  // namespace

// Option i stands for teams[i]. The active team is preselected, or the first one when there is no
// active team or it is not in the list: with teams A, B, C and C active the selection is 2, with
// an unknown id it is 0. An empty list leaves nothing selected.
CloudSelect team_select_for(const std::vector<OrganizationRef>& teams,
                            const std::optional<std::string>& active_team_id) {
    CloudSelect select;
    for (const OrganizationRef& team : teams)
        select.options.push_back(CloudSelectOption::from_team(team));
    if (teams.empty())
        return select;
    select.selected = 0;
    for (std::size_t i = 0; active_team_id && i < teams.size(); ++i) {
        if (teams[i].id == *active_team_id) {
            select.selected = i;
            break;
        }
    }
    return select;
}

// Here the select is an entity of its own, outside any UploadView. The field starts from its
// present state and writes each pick back to it, so that the confirm handler, which reads the
// entity and not the field, sees the latest team.
kui::Entity<CloudSelectField> team_select_field(const kui::Entity<CloudSelect>& team_select,
                                                kui::Window& window, kui::App& app) {
    return CloudSelectField::make(
        "Team", team_select.read(app),
        [weak = team_select.downgrade()](std::optional<std::size_t> chosen, kui::App& a) {
            (void)a.update(weak, [&](CloudSelect& s, kui::Context<CloudSelect>& c) {
                s.selected = chosen;
                c.notify();
            });
        },
        window, app);
}

DialogForm render_team_upload_dialog(const TeamUploadDialogData& data, kui::Window&, kui::App&) {
    DialogForm form = upload_form(data.title, data.element_id, team_upload_dialog_width_px);
    // The field stands apart from the dialog's edges, as the fields of the other upload forms do.
    form.children.push_back(kui::into_any(kui::div()
                                              .flex()
                                              .flex_col()
                                              .p(kui::px(form_padding_px))
                                              .gap(kui::px(8))
                                              .child(kui::to_any_view(data.team_field))));
    // The handler takes its own copy of the data, since it runs long after this call. The request
    // sits behind a shared pointer, so the copies share one. The is_lap flag has to agree with the
    // kind of request held, or the confirm finds no request of its type and returns false.
    form.on_confirm([data](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        return data.is_lap ? confirm_lap_upload_dialog(data, a)
                           : confirm_track_upload_dialog(data, a);
    });
    return form;
}

bool confirm_lap_upload_dialog(const TeamUploadDialogData& data, kui::App& app) {
    return confirm_team_upload<LapUploadRequest>(
        data, app,
        [](OrsoltCloud& state, const LapUploadRequest& request, OrganizationRef team,
           kui::Context<OrsoltCloud>& cx) {
            state.start_lap_upload(request, std::move(team), cx);
        });
}

bool confirm_track_upload_dialog(const TeamUploadDialogData& data, kui::App& app) {
    return confirm_team_upload<TrackUploadRequest>(
        data, app,
        [](OrsoltCloud& state, const TrackUploadRequest& request, OrganizationRef team,
           kui::Context<OrsoltCloud>& cx) {
            // A track definition has no start method of its own here: it goes through the general
            // file upload, told apart by its kind.
            state.start_file_upload(upload_kind_track_definition, request, std::move(team), cx);
        });
}

// Gives one entry for each select the form has, in the order the fields are drawn. The entries
// carry no names, so this order must stay in step with the slots they are copied into.
std::vector<std::optional<std::string>> UploadView::loaded_choices(const kui::App& app) const {
    std::vector<std::optional<std::string>> values;
    for (const auto* select :
         {&track_definition_select, &event_select, &session_select, &car_select}) {
        // A select the form lacks takes no place: without a track definition select, the event
        // comes first.
        if (!*select)
            continue;
        const auto& chosen = (*select)->read(app).chosen();
        // A select that is present but has no choice, or one with an empty value, keeps its place
        // as nullopt.
        values.push_back(chosen && !chosen->value.empty() ? std::optional(chosen->value)
                                                          : std::nullopt);
    }
    return values;
}

kui::AnyElement UploadView::render(kui::Window&, kui::Context<UploadView>& cx) {
    auto body = kui::div();
    body.flex().flex_col().p(kui::px(form_padding_px)).gap(kui::px(form_gap_px));
    // With one team the upload goes to it without asking.
    if (team_field && teams.size() >= 2)
        body.child(kui::to_any_view(*team_field));
    // Draws nothing for a select that was not created, so one render serves both the outing and
    // the laps form.
    auto field = [&](const char* label,
                     const std::optional<kui::Entity<UploadSearchSelect>>& select) {
        if (!select)
            return;
        auto column = kui::div();
        // Each field's footer buttons ("Retry", "Next", ...) are told apart by its id.
        column.id(kui::ElementId(kui::SharedString("upload-choice-field"), select->id()))
            .flex()
            .flex_col()
            .gap(kui::rems(design::design_geometry("field_gap")));
        column.child(design::apply_type_spec(kui::div(), design::TypeRole::T1)
                         .font_weight(500)
                         .child(kui::text(label)));
        column.child(kui::to_any_view(*select));
        // Its search, loading, error and pages, once its choices are asked of the cloud.
        if (const auto pages = choice_pages.find(select->id()); pages != choice_pages.end())
            column.child(render_paged_choice_footer(pages->second, cx.app()));
        body.child(std::move(column));
    };
    field("Track Definition", track_definition_select);
    field("Event (optional)", event_select);
    field("Session (optional)", session_select);
    field("Car (optional)", car_select);
    return kui::into_any(std::move(body));
}

kui::Entity<UploadView> create_outing_upload_view(const OutingDialogData& data, kui::Window& window,
                                                  kui::App& app) {
    return create_upload_view(upload_kind_outing, outing_further_selects, data, window, app);
}

kui::Entity<UploadView> create_laps_upload_view(const OutingDialogData& data, kui::Window& window,
                                                kui::App& app) {
    return create_upload_view(upload_kind_laps, laps_further_selects, data, window, app);
}

std::optional<FilesUpload> build_outing_upload(const UploadView& view,
                                               const FilesUploadRequest& request,
                                               std::uint64_t current_session) {
    return build_files_upload(upload_kind_outing, view, request, current_session);
}

// Adds one demand to the common build: the first choice must be set. Laps have a single slot, so
// that is the only further choice they send.
std::optional<FilesUpload> build_laps_upload(const UploadView& view,
                                             const FilesUploadRequest& request,
                                             std::uint64_t current_session) {
    auto upload = build_files_upload(upload_kind_laps, view, request, current_session);
    // Laps are measured against a track definition: "No Track Definition" sends nothing.
    if (upload && (upload->choices.empty() || !upload->choices.front()))
        return std::nullopt;
    return upload;
}

DialogForm render_files_upload_dialog(const FilesUploadDialogData& data, kui::Window&, kui::App&) {
    DialogForm form = upload_form(data.title, data.element_id, files_upload_dialog_width_px);
    form.children.push_back(kui::into_any(kui::to_any_view(data.view)));
    // The copied data holds a handle to the view entity, not a copy of its state, so the handler
    // sees the choices as they are at the click.
    form.on_confirm([data](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        return confirm_files_upload_dialog(data, a);
    });
    return form;
}

// Works in a fixed order: check that cloud and runtime exist, copy the loaded choices into the
// slots, build the upload from them, then start it. Building before copying would send the slots
// as an earlier attempt left them.
bool confirm_files_upload_dialog(const FilesUploadDialogData& data, kui::App& app) {
    auto cloud = data.cloud.upgrade();
    if (!cloud)
        return false;
    const OrsoltCloud& state = cloud->read(app);
    if (!state.runtime)
        return false;
    // What was picked in the loaded selects becomes the upload's further choices, in order.
    app.update(data.view, [&](UploadView& v, kui::Context<UploadView>&) {
        const std::vector<std::optional<std::string>> values = v.loaded_choices(app);
        // Stops at the shorter of the two lists; a slot with no loaded select behind it is left
        // untouched.
        for (std::size_t i = 0; i < values.size() && i < v.further_selects.size(); ++i) {
            CloudSelect& further = v.further_selects[i];
            // Emptied first, so that a second confirm after a refused one does not keep an old
            // pick.
            further.options.clear();
            further.selected.reset();
            if (values[i]) {
                // The slot becomes a list of one with that one selected, which is how
                // build_files_upload finds the value. The label is never drawn, so the value
                // serves for it too.
                further.options.push_back({.value = *values[i], .label = *values[i]});
                further.selected = 0;
            }
        }
    });
    const UploadView& view = data.view.read(app);
    std::uint64_t session = state.runtime->session_counter();
    // Any kind other than laps is built as an outing.
    auto upload = view.kind == upload_kind_laps ? build_laps_upload(view, *data.request, session)
                                                : build_outing_upload(view, *data.request, session);
    if (!upload)
        return false;  // the dialog stays open, its choices as they were, to be completed
    app.update(*cloud, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
        s.start_files_upload(std::move(*upload), cx);
    });
    return true;
}

// The builder owns the data, so the form can be rendered from it after this call has returned.
void open_team_upload_dialog(TeamUploadDialogData data, kui::Window& window, kui::App& app) {
    open_form_dialog(
        [data = std::move(data)](kui::Window& w, kui::App& a) {
            return render_team_upload_dialog(data, w, a);
        },
        window, app);
}

void open_files_upload_dialog(FilesUploadDialogData data, kui::Window& window, kui::App& app) {
    open_form_dialog(
        [data = std::move(data)](kui::Window& w, kui::App& a) {
            return render_files_upload_dialog(data, w, a);
        },
        window, app);
}

}  // namespace kelvanor::desk
