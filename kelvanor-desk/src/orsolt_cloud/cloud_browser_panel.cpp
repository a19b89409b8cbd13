#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk/components/body_with_scrollbar.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_click.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_collection_row_view.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_header_selects.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_table_header.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/collection_filter_fields.hpp"
#include "kelvanor-desk/orsolt_cloud/downloaded_content_table.hpp"
#include "kelvanor-desk/orsolt_cloud/event_card.hpp"
#include "kelvanor-desk/orsolt_cloud/event_information.hpp"
#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"
#include "kelvanor-desk/orsolt_cloud/event_sessions.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_kind_text.hpp"
#include "kelvanor-desk/orsolt_cloud/offline_collection_rows.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"
#include "kelvanor-desk/root/error_notification.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window.hpp"

#include <optional>
#include <string>

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;

constexpr float downloaded_action_width_px = 138;

struct TabEntry {
    CloudTab tab;
    const char* label;
};
constexpr TabEntry tab_strip[] = {{CloudTab::current_event, "Current Event"},
                                  {CloudTab::live_devices, "Live Devices"},
                                  {CloudTab::track_definitions, "Track Definitions"},
                                  {CloudTab::laps, "Laps"},
                                  {CloudTab::outings, "Outings"},
                                  {CloudTab::downloaded_content, "Downloaded Content"}};

kui::AnyElement label_text(std::string text, design::TypeRole role, const char* colour = nullptr,
                           std::optional<int> weight = std::nullopt) {
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    if (colour) {
        box.text_color(design::design_color(colour));
    }
    // The type role's font settings refine the text's box in place; a weight of its own wins.
    design::apply_type_spec(std::move(box), role);
    if (weight) {
        box.font_weight(*weight);
    }
    return kui::into_any(std::move(box).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
        kui::text(kui::SharedString(std::move(text)))));
}

kui::AnyElement button(std::string id, std::string text, ButtonKind kind, bool disabled,
                       kui::ClickHandler click) {
    return render_dialog_button(DialogButton{.id = std::move(id),
                                             .label = std::move(text),
                                             .style = kind,
                                             .disabled = disabled,
                                             .on_click = std::move(click)});
}

// ---- the account row ----

// An avatar beside a name cut to `max_width_px`: the header's team and user.
kui::AnyElement render_avatar_name(CloudAvatar avatar, const char* id, float max_width_px) {
    std::string name = avatar.text;
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(kui::px(8))
                             .child(render_option_avatar(std::move(avatar)))
                             .child(kui::div()
                                        .id(id)
                                        .max_w(kui::px(max_width_px))
                                        .tooltip(orsolt::ui::text_tooltip(kui::SharedString(name)))
                                        .child(label_text(std::move(name), design::TypeRole::T1))));
}

kui::AnyElement render_user(const UserSummary& user) {
    return render_avatar_name(CloudAvatar{.text = user.display_name, .image_url = user.avatar_url},
                              "cloud-user-name", 180);
}

// The signed-in user, else the user of the offline snapshot; nobody while neither is known.
// Signing in and out is the sign-in view's and the Settings' business, not the panel's.
kui::AnyElement render_user_block(const OrsoltCloud& state,
                                  const std::optional<CachedCloudScope>& snapshot) {
    auto block = kui::div().id("cloud-user-block");
    if (state.account) {
        block.child(render_user(state.account->user));
    } else if (snapshot) {
        block.child(render_user(snapshot->user));
    }
    return kui::into_any(std::move(block));
}

// The team's avatar and name, and the selector when there are teams to switch to.
kui::AnyElement render_team(const OrganizationRef& team, std::optional<kui::AnyElement> selector) {
    auto row =
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::px(8))
            .child(render_avatar_name(CloudAvatar{.text = team.name, .image_url = team.logo_url},
                                      "cloud-team-name", 220));
    if (selector) {
        row.child(std::move(*selector));
    }
    return kui::into_any(std::move(row));
}

kui::AnyElement render_header(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                              kui::Window& window, kui::App& app) {
    auto title = kui::div()
                     .flex()
                     .flex_col()
                     .gap(kui::px(4))
                     .child(label_text(cloud_panel_title, design::TypeRole::H2));
    // What was last cached of this computer's account, shown while no account is signed in.
    const std::optional<CachedCloudScope> snapshot =
        state.connecting ? std::nullopt : state.cached_cloud_scope(app);
    const OrganizationRef* team =
        state.account ? find_team(state.account->teams, state.team_in_view().value_or(""))
                      : nullptr;
    if (team) {
        title.child(render_team(*team, render_team_selector(cloud, state, window, app)));
    } else if (snapshot) {
        title.child(render_team(snapshot->team, std::nullopt));
    }
    if (state.status_text) {
        // The status is work under way: it turns while the message stands.
        title.child(kui::div()
                        .id("cloud-status")
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(kui::px(6))
                        .child(orsolt::ui::Spinner{.size = orsolt::ui::SizeStep::small(),
                                                   .color = design::design_color("muted")}
                                   .render(window, app))
                        .child(label_text(*state.status_text, design::TypeRole::L2, "muted")));
    } else if (state.offline) {
        title.child(label_text("Offline \u2014 showing locally available content",
                               design::TypeRole::L2, "muted"));
    }
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .justify_between()
            .items_start()
            .w_full()
            .child(std::move(title))
            .child(render_user_block(state, state.account ? std::nullopt : snapshot)));
}

// What the managed downloads take on this computer together, 0 bytes with none.
std::string downloaded_size_badge(const OrsoltCloud& state, const kui::App& app) {
    std::uint64_t total = 0;
    if (state.managed_downloads) {
        for (const ManagedDownload& download : state.managed_downloads->read(app).downloads) {
            total += download.size_bytes;
        }
    }
    return format_byte_size(total);
}

kui::AnyElement render_tabs(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                            const kui::App& app) {
    auto strip = kui::div().flex().flex_row().gap(kui::px(4)).items_center();
    for (const TabEntry& entry : tab_strip) {
        const CloudTab tab = entry.tab;
        strip.child(render_dialog_button(DialogButton{
            .id = std::string("cloud-tab-") + entry.label,
            .label = entry.label,
            .style = state.tab == tab ? ButtonKind::primary : ButtonKind::secondary,
            .on_click = on_cloud(
                cloud, [tab](OrsoltCloud& s, kui::Window&, auto& cx) { s.set_tab(tab, cx); }),
            .badge = tab == CloudTab::downloaded_content
                         ? std::optional<std::string>(downloaded_size_badge(state, app))
                         : std::nullopt}));
    }
    // Offline, Reload is how the browser tries the cloud again; with no usable session there
    // is nothing to reload.
    if (!state.connecting) {
        strip.child(render_dialog_button(DialogButton{
            .id = "cloud-reload-content",
            .label = "Reload",
            .style = ButtonKind::secondary,
            .on_click =
                on_cloud(cloud, [](OrsoltCloud& s, kui::Window&, auto& cx) { s.reload_tab(cx); }),
            .tooltip = "Reload Orsolt Cloud tab content",
            .icon = "icons/cloud-sync.svg"}));
    }
    return kui::into_any(std::move(strip));
}

// ---- the collection tables ----

kui::AnyElement render_header_cell(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                   CollectionKind kind, const CollectionColumn& column,
                                   const orsolt::ui::Theme& theme) {
    if (!column.sort_key) {
        return render_plain_header_cell(column.label, column.width_px);
    }
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    return render_sort_header_cell(
        {.id = std::string("cloud-sort-") + column.label,
         .label = column.label,
         .width_px = column.width_px,
         .active = browse.sort_key == column.sort_key,
         .descending = browse.sort_descending},
        on_cloud(cloud, [kind, column](OrsoltCloud& s, kui::Window&,
                                       auto& cx) { s.sort_collection(kind, column, cx); }),
        theme);
}

kui::AnyElement render_header_row(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  CollectionKind kind, kui::AnyElement trailing,
                                  const orsolt::ui::Theme& theme) {
    auto row = table_header_row();
    const auto resource_kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
    for (const CollectionColumn& column : collection_columns(resource_kind)) {
        row.child(render_header_cell(cloud, state, kind, column, theme));
    }
    // The filler keeps the upload button over the rows' action column.
    return kui::into_any(std::move(row)
                             .child(kui::div().flex_grow())
                             .child(kui::div()
                                        .flex_none()
                                        .w(kui::px(cloud_action_width_px))
                                        .child(std::move(trailing))));
}

// What a collection table's ids and texts are made of, online and from local copies.
struct CollectionTableTexts {
    const char* filter_key;
    const char* local_filter_key;
    const char* row_prefix;
    const char* local_row_prefix;
    const char* empty_text;
    const char* local_empty_text;
};
constexpr CollectionTableTexts collection_table_texts[] = {
    {"track-definition", "offline-track", "track-definition", "offline-track-definition",
     "No Track Definitions match these filters.", "No Track Definitions are available offline."},
    {"lap", "offline-lap", "lap", "offline-lap", "No laps match these filters.",
     "No laps are available offline."},
    {"outing", "offline-outing", "outing", "offline-outing", "No outings match these filters.",
     "No outings are available offline."}};

const CollectionTableTexts& table_texts(CollectionKind kind) {
    return collection_table_texts[static_cast<std::size_t>(kind)];
}

// The narrowest each table's rows are drawn, in the order of the kinds: in a narrower panel the
// rows keep their widths, so every row's action stays in one column.
constexpr float collection_min_width_px[] = {1053, 1103, 1108};

// A box at least as wide as the kind's rows.
kui::Div collection_rows_box(CollectionKind kind) {
    return kui::div().flex().flex_col().w_full().flex_none().min_w(
        kui::px(collection_min_width_px[static_cast<std::size_t>(kind)]));
}

// The search, the filter selects, then Apply (the first page with the filters as they are, or a
// redraw of the local copies) and Clear.
kui::AnyElement render_filter_row(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  CollectionKind kind, bool local, kui::Window& window,
                                  kui::App& app) {
    const std::string key =
        local ? table_texts(kind).local_filter_key : table_texts(kind).filter_key;
    auto row = kui::div()
                   .id("cloud-filter-row")
                   .flex()
                   .flex_wrap()
                   .items_center()
                   .gap(kui::px(8))
                   .child(render_collection_search(cloud, state, kind, window, app));
    for (kui::AnyElement& field :
         render_collection_filter_fields(cloud, state, kind, window, app)) {
        row.child(std::move(field));
    }
    return kui::into_any(
        std::move(row)
            .child(button(
                "apply-" + key + "-filters", "Apply", ButtonKind::secondary, false,
                on_cloud(cloud, [kind, local](OrsoltCloud& s, kui::Window&,
                                              auto& cx) { s.apply_filters(kind, local, cx); })))
            .child(button("clear-" + key + "-filters", "Clear", ButtonKind::secondary, false,
                          [weak = cloud.downgrade(), kind](const kui::ClickEvent&,
                                                           kui::Window& window, kui::App& a) {
                              (void)a.update(weak,
                                             [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
                                                 s.clear_collection_filters(kind, cx);
                                             });
                              empty_collection_search(kind, window, a);
                          })));
}

// Picks the files of an upload of `kind` and asks for the upload's team and target; files that
// cannot go up together are refused in a notification before anything is asked.
void pick_upload_file(std::uint8_t kind, kui::WeakEntity<OrsoltCloud> cloud,
                      kui::WindowHandle window, kui::App& app) {
    // Read when the button is pressed: the track the outing was driven on goes up with it, and
    // an outing has no upload without one.
    const std::optional<std::filesystem::path> track_file = upload_track_file(app);
    if (kind == upload_kind_outing && !track_file) {
        return;
    }
    choose_files(
        upload_file_dialog(kind),
        [kind, cloud, window, track_file, &app](std::vector<std::filesystem::path> chosen) {
            if (chosen.empty()) {
                return;  // the dialog was cancelled
            }
            PickedUploadFiles picked{.data_file = chosen.front(), .videos = {}};
            if (kind != upload_kind_track_definition) {
                auto checked = validate_picked_upload_files(chosen);
                if (!checked) {
                    root::show_error_notification(window, app, std::move(checked.error()));
                    return;
                }
                picked = std::move(*checked);
            }
            (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
                (void)a.update(cloud, [&](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
                    state.confirm_file_upload(
                        kind, std::move(picked.data_file),
                        files_beside_data(kind, std::move(picked.videos), track_file), std::nullopt,
                        w, cx);
                });
            });  // a closed window or a gone cloud state takes no upload
        },
        app);
}

// The header's upload button of a collection: a file picked becomes a track definition, laps or
// an outing of the team. An outing goes up with the current track's file, so its button waits
// for a saved track.
kui::AnyElement upload_button(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                              CollectionKind kind, const kui::App& app) {
    static constexpr std::uint8_t upload_kinds[] = {upload_kind_track_definition, upload_kind_laps,
                                                    upload_kind_outing};
    const std::uint8_t upload_kind = upload_kinds[static_cast<std::size_t>(kind)];
    static constexpr const char* labels[] = {"Upload Track Definition", "Upload Laps",
                                             "Upload Outing"};
    const std::string label = labels[static_cast<std::size_t>(kind)];
    const bool needs_track = upload_kind == upload_kind_outing && !upload_track_file(app);
    return render_dialog_button(
        DialogButton{.id = "cloud-upload-" + label,
                     .label = label,
                     .style = ButtonKind::secondary,
                     .disabled = !state.upload_ready() || needs_track,
                     .on_click =
                         [weak = cloud.downgrade(), upload_kind](
                             const kui::ClickEvent&, kui::Window& window, kui::App& app) {
                             pick_upload_file(upload_kind, weak, window.handle(), app);
                         },
                     .icon = std::string("icons/figma-cloud-upload.svg")});
}

// The detected laps of a lap upload, each toggled by a click, and the button that imports the
// chosen ones.
kui::AnyElement render_lap_candidates(const OrsoltCloudEntity& cloud, const OrsoltCloud& state) {
    const PendingLapChoice& choice = *state.pending_lap_choice;
    auto strip =
        kui::div().id("lap-candidate-scroll").flex().flex_row().gap(kui::px(4)).overflow_x_scroll();
    // Each lap is named by its index in the cloud, so a lap keeps its button when the list changes.
    for (std::size_t i = 0; i < choice.candidate_laps.size(); ++i) {
        const std::uint32_t lap_index = choice.lap_indices[i];
        const bool chosen = state.lap_choice_selection.contains(lap_index);
        strip.child(
            kui::div()
                .id(kui::ElementId(kui::SharedString("lap-candidate"), lap_index))
                .child(render_dialog_button(DialogButton{
                    .id = "lap-candidate-" + std::to_string(lap_index),
                    .label = choice.candidate_laps[i],
                    .style = chosen ? ButtonKind::primary : ButtonKind::secondary,
                    .on_click = on_cloud(cloud,
                                         [lap_index](OrsoltCloud& s, kui::Window&, auto& cx) {
                                             s.toggle_lap_candidate(lap_index, cx);
                                         }),
                    .icon = chosen ? std::optional<std::string>(IconName::path(IconName::check))
                                   : std::nullopt})));
    }
    // The block keeps its height: the table below it is the part that gives way.
    return kui::into_any(
        kui::div()
            .flex()
            .flex_col()
            .flex_none()
            .gap(kui::px(8))
            .pb(kui::px(8))
            .child(label_text(
                "Choose from " + std::to_string(choice.candidate_laps.size()) + " detected laps",
                design::TypeRole::T1, nullptr, 500))
            .child(std::move(strip))
            .child(kui::div().flex().flex_row().child(
                button("materialize-selected-laps", "Import selected laps", ButtonKind::primary,
                       state.lap_choice_selection.empty() || choice.sent,
                       on_cloud(cloud, [](OrsoltCloud& s, kui::Window&, auto& cx) {
                           s.import_selected_lap_candidates(cx);
                       })))));
}

std::string scrollbar_id(ManagedResourceKind kind) {
    return std::string("cloud-table-scrollbar-") + managed_kind_text(kind);
}

// The local copies of the collection that pass its filters, in its sort order.
kui::AnyElement render_local_rows(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  CollectionKind kind, const std::string& body_id,
                                  kui::Window& window, kui::App& app) {
    const std::vector<ManagedDownload> items = offline_collection_items(state, kind, app);
    if (items.empty()) {
        return render_cloud_message(table_texts(kind).local_empty_text);
    }
    const auto resource_kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
    const kui::ScrollHandle scroll = window.element_state<kui::ScrollHandle>(
        kui::ElementId(kui::SharedString(body_id + "-scroll")), [] { return kui::ScrollHandle(); });
    auto body = kui::div()
                    .id(kui::SharedString(body_id))
                    .flex()
                    .flex_col()
                    .w_full()
                    .flex_grow()
                    .min_h(kui::px(0));
    body.overflow_y_scroll().track_scroll(scroll);
    auto rows = collection_rows_box(kind);
    for (kui::AnyElement& row : render_offline_collection_rows(
             cloud, state, items, resource_kind, table_texts(kind).local_row_prefix, window, app)) {
        rows.child(std::move(row));
    }
    body.child(std::move(rows));
    return body_with_scrollbar(kui::into_any(std::move(body)), orsolt::ui::scrollbar_handle(scroll),
                               scrollbar_id(resource_kind));
}

kui::AnyElement render_collection(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  CollectionKind kind, kui::Window& window, kui::App& app) {
    const CollectionRows& loaded = state.loaded[static_cast<std::size_t>(kind)];
    const auto resource_kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
    const bool local = !state.online();
    kui::AnyElement trailing = upload_button(cloud, state, kind, app);
    const std::string body_id = std::string("cloud-table-body-") + managed_kind_text(resource_kind);
    kui::AnyElement body;
    if (local) {
        body = render_local_rows(cloud, state, kind, body_id, window, app);
    } else if (loaded.rows.empty()) {
        body = render_cloud_message(table_texts(kind).empty_text);
    } else {
        // Only the rows in view are built: a team's list may hold thousands.
        auto list = kui::uniform_list(
            kui::SharedString(body_id), loaded.rows.size(),
            [cloud, kind](std::size_t start, std::size_t end, kui::Window& w, kui::App& a) {
                const OrsoltCloud& now = cloud.read(a);
                const auto& rows = now.loaded[static_cast<std::size_t>(kind)].rows;
                std::vector<kui::AnyElement> items;
                for (std::size_t i = start; i < end && i < rows.size(); ++i) {
                    items.push_back(
                        kui::into_any(collection_rows_box(kind).child(render_cloud_collection_row(
                            cloud, now, rows[i], i, table_texts(kind).row_prefix, w, a))));
                }
                return items;
            });
        // Kept by the window, so the position survives redraws and tab switches.
        const kui::UniformListScrollHandle scroll =
            window.element_state<kui::UniformListScrollHandle>(
                kui::ElementId(kui::SharedString(body_id + "-scroll")),
                [] { return kui::UniformListScrollHandle(); });
        list.track_scroll(scroll).w_full().flex_grow().min_h(kui::px(0));
        body =
            body_with_scrollbar(kui::into_any(std::move(list)),
                                orsolt::ui::scrollbar_handle(scroll), scrollbar_id(resource_kind));
    }
    auto table = kui::div().flex().flex_col().size_full();
    if (kind == CollectionKind::laps && state.pending_lap_choice && !local) {
        table.child(render_lap_candidates(cloud, state));
    }
    table.child(render_filter_row(cloud, state, kind, local, window, app))
        .child(render_header_row(cloud, state, kind, std::move(trailing),
                                 orsolt::ui::Theme::global(app)))
        .child(std::move(body));
    if (loaded.next_cursor && !local) {
        table.child(
            kui::div()
                .flex()
                .justify_center()
                .py(kui::px(8))
                .child(button(std::string("cloud-load-more-") + managed_kind_text(resource_kind),
                              "Load more", ButtonKind::secondary, false,
                              on_cloud(cloud, [kind](OrsoltCloud& s, kui::Window&, auto& cx) {
                                  s.load_more(kind, cx);
                              }))));
    }
    return kui::into_any(std::move(table));
}

// ---- the other tabs ----

// The Add of a live device: handed to the live link; its refusal stays above the device list
// until something replaces or clears it.
kui::ClickHandler add_live_device(const OrsoltCloudEntity& cloud, LiveDevice device,
                                  std::string team) {
    return [cloud, device = std::move(device), team = std::move(team)](const kui::ClickEvent&,
                                                                       kui::Window&, kui::App& a) {
        const auto* hook = a.try_global<LiveAttachHook>();
        if (!hook || !hook->begin_live_attach)
            return;
        auto refused = hook->begin_live_attach(device, team, a);
        // Redrawn either way: an added device's button now reads "Added".
        (void)a.update(cloud, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>& cx) {
            if (refused)
                s.live_devices_error = std::move(*refused);
            cx.notify();
        });
    };
}

// The device's name on one line, cut at 400 px; the tooltip holds it whole.
kui::AnyElement render_live_device_name(const LiveDevice& device) {
    return kui::into_any(
        kui::div()
            .id(kui::ElementId(kui::SharedString("live-device-name-" + device.telemetry_stream_id)))
            .max_w(kui::px(400))
            .overflow_hidden()
            .tooltip(orsolt::ui::text_tooltip(kui::SharedString(device.device_name)))
            .child(label_text(device.device_name, design::TypeRole::T1)));
}

// A device already added reads "Added" and takes no second click; the live view answers which
// sessions it holds, and without it no device counts as added.
kui::AnyElement render_add_live_button(const OrsoltCloudEntity& cloud, const LiveDevice& device,
                                       const std::string& team, const LiveAttachHook* hook,
                                       const kui::App& app) {
    const bool added = hook && hook->is_live_device_added &&
                       hook->is_live_device_added(device.logical_session_id, app);
    return button("add-live-" + device.telemetry_stream_id, added ? "Added" : "Add",
                  ButtonKind::secondary, added || !hook || !hook->begin_live_attach,
                  add_live_device(cloud, device, team));
}

kui::AnyElement render_live_devices(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                    const kui::App& app) {
    if (state.connecting || state.offline) {
        return render_cloud_message("Connect to Orsolt Cloud to discover live devices.");
    }
    auto list = kui::div().id("cloud-live-devices").flex().flex_col().size_full().gap(kui::px(4));
    // A refused Add or a failed discovery is one line above whatever the tab holds.
    if (state.live_devices_error)
        list.child(label_text(*state.live_devices_error, design::TypeRole::T2, "danger"));
    if (state.live_devices.empty()) {
        list.child(kui::div()
                       .flex()
                       .flex_col()
                       .flex_grow()
                       .min_h(kui::px(0))
                       .child(render_cloud_message(
                           state.discovery_running
                               ? "Looking for live devices\u2026"
                               : "No devices are publishing live telemetry for this team.")));
        return kui::into_any(std::move(list));
    }
    const auto* hook = app.try_global<LiveAttachHook>();
    for (const LiveDevice& device : state.live_devices) {
        const std::string team = state.team_in_view().value_or("");
        const std::optional<std::string> signed_in_team =
            state.account ? state.team_in_view() : std::nullopt;
        list.child(kui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(kui::px(8))
                       .child(render_live_device_name(device))
                       .child(render_external_link_button(
                           "live-device-" + device.telemetry_stream_id + "-external",
                           live_device_web_url(device.device_id, signed_in_team),
                           "Open livestream in Orsolt Cloud"))
                       .child(label_text("Live", design::TypeRole::L2))
                       .child(render_add_live_button(cloud, device, team, hook, app)));
    }
    return kui::into_any(std::move(list));
}

// The events view over `events`: the team's current events online, those cached offline.
kui::AnyElement render_event_list(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  const std::vector<CachedCurrentEvent>& events,
                                  kui::Window& window, kui::App& app) {
    std::optional<DialogButton> more = render_more_current_events_button(cloud, app);
    if (events.empty()) {
        // A further page may still hold current events: the button stays under the message.
        if (!more) {
            return render_cloud_message("There is no current event for this team.");
        }
        auto empty = kui::div().flex().flex_col().items_center().size_full().gap(kui::px(8));
        empty.child(kui::div()
                        .flex()
                        .flex_col()
                        .flex_grow()
                        .min_h(kui::px(0))
                        .w_full()
                        .child(render_cloud_message("There is no current event for this team.")));
        return kui::into_any(std::move(empty).child(render_dialog_button(std::move(*more))));
    }
    // As wide as the tab and no wider, however long a row inside (a long event's day strip
    // scrolls within it).
    auto list = kui::div().flex().flex_col().gap(kui::px(8)).w_full().min_w(kui::px(0));
    const auto now = std::chrono::system_clock::now();
    const CachedCurrentEvent* shown = state.shown_current_event(events);
    list.child(render_event_card(
        *shown, render_current_event_selector(cloud, state, events, window, app), now));
    if (!shown->details_loaded) {
        // A refused load has told the user in its error notification; the event stays loading.
        list.child(label_text("Loading event details\u2026", design::TypeRole::T1, "support"));
        // While the details load, the further events wait below the line that says so.
        if (more) {
            list.child(render_dialog_button(std::move(*more)));
        }
    } else {
        if (more) {
            list.child(render_dialog_button(std::move(*more)));
        }
        list.child(render_event_sessions(shown->detail, now));
        if (shown->detail.general_info) {
            list.child(render_event_information(*shown->detail.general_info));
        }
        list.child(render_event_resource_sections(cloud, state, shown->detail, window, app));
        list.child(render_event_schedule(cloud, state, *shown, now, window));
    }
    return kui::into_any(std::move(list));
}

// Online the team's current events; otherwise those cached for offline use, when any are.
kui::AnyElement render_current_events(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                      kui::Window& window, kui::App& app) {
    if (state.account && !state.connecting && !state.offline) {
        return render_event_list(cloud, state, state.current_events, window, app);
    }
    std::optional<CachedCloudScope> cached =
        state.connecting ? std::nullopt : state.cached_cloud_scope(app);
    if (!cached) {
        return render_cloud_message("No current event is cached for offline use.");
    }
    return render_event_list(cloud, state, cached->current_events, window, app);
}

// The search and selects, Apply (a redraw: the rows are filtered as they are drawn) and Clear.
kui::AnyElement render_download_filter_row(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                           kui::Window& window, kui::App& app) {
    auto row = kui::div().id("cloud-filter-row").flex().flex_wrap().items_center().gap(kui::px(8));
    for (kui::AnyElement& field : render_download_filter_fields(cloud, state, window, app)) {
        row.child(std::move(field));
    }
    return kui::into_any(
        std::move(row)
            .child(
                button("apply-download-filters", "Apply", ButtonKind::secondary, false,
                       on_cloud(cloud, [](OrsoltCloud&, kui::Window&, auto& cx) { cx.notify(); })))
            .child(button("clear-download-filters", "Clear", ButtonKind::secondary, false,
                          on_cloud(cloud, [](OrsoltCloud& s, kui::Window&, auto& cx) {
                              s.clear_download_filters(cx);
                          }))));
}

// Delete All asks to delete exactly the copies shown; with none shown there is nothing to ask.
kui::AnyElement render_delete_all_downloads(const OrsoltCloudEntity& cloud,
                                            const std::vector<ManagedDownload>& rows) {
    auto box = kui::div();
    box.flex_none().w(kui::px(downloaded_action_width_px));
    box.child(render_dialog_button(DialogButton{
        .id = "delete-all-downloaded-content",
        .label = "Delete All",
        .style = ButtonKind::secondary,
        .disabled = rows.empty(),
        .on_click =
            on_cloud(cloud, [rows](OrsoltCloud& s, kui::Window& window,
                                   auto& cx) { s.confirm_delete_all_downloads(rows, window, cx); }),
        .icon = std::string("icons/figma-trash.svg")}));
    return kui::into_any(std::move(box));
}

// The Downloaded Content table's header: every column sorts the rows here, without a request.
kui::AnyElement render_downloaded_header(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                         const std::vector<ManagedDownload>& rows,
                                         const orsolt::ui::Theme& theme) {
    auto row = table_header_row();
    const DownloadedContentSort& sort = state.download_filters.sort;
    for (const DownloadedContentColumn& column : downloaded_content_columns) {
        row.child(render_sort_header_cell(
            {.id = std::string("downloaded-sort-") + column.label,
             .label = column.label,
             .width_px = column.width_px,
             .active = sort.key == column.sort_key,
             .descending = sort.descending},
            on_cloud(cloud,
                     [column](OrsoltCloud& s, kui::Window&, auto& cx) {
                         toggle_downloaded_sort(s.download_filters.sort, column);
                         cx.notify();
                     }),
            theme));
    }
    // The table's action sits over the rows' Delete Locally column.
    return kui::into_any(std::move(row)
                             .child(kui::div().flex_grow())
                             .child(render_delete_all_downloads(cloud, rows)));
}

kui::AnyElement render_downloaded(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                  kui::Window& window, kui::App& app) {
    const std::vector<ManagedDownload> rows = state.downloaded_rows(app);
    auto tab =
        kui::div()
            .flex()
            .flex_col()
            .gap(kui::px(8))
            .size_full()
            .child(render_download_filter_row(cloud, state, window, app))
            .child(render_downloaded_header(cloud, state, rows, orsolt::ui::Theme::global(app)));
    if (rows.empty()) {
        tab.child(render_cloud_message("No downloaded content matches these filters."));
    } else {
        tab.child(render_downloaded_content_body(
            cloud, rows, state.managed_downloads->read(app).cached_scopes, window));
    }
    return kui::into_any(std::move(tab));
}

kui::AnyElement render_content(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                               kui::Window& window, kui::App& app) {
    // While a team switch loads, the earlier team's resources are not shown as the new team's.
    if (state.switching_team_id && state.online() && state.tab != CloudTab::downloaded_content) {
        return kui::into_any(kui::div().id("cloud-team-loading").size_full());
    }
    switch (state.tab) {
        case CloudTab::track_definitions:
        case CloudTab::laps:
        case CloudTab::outings:
            return render_collection(
                cloud, state, static_cast<CollectionKind>(static_cast<std::uint8_t>(state.tab)),
                window, app);
        case CloudTab::live_devices:
            return render_live_devices(cloud, state, app);
        case CloudTab::downloaded_content:
            return render_downloaded(cloud, state, window, app);
        case CloudTab::current_event:
            break;
    }
    return render_current_events(cloud, state, window, app);
}

}  // namespace

kui::AnyElement render_cloud_panel(const OrsoltCloudEntity& cloud, kui::Window& window,
                                   kui::App& app) {
    // The filters' options are brought up to date before anything is drawn from them.
    app.update(cloud, [&](OrsoltCloud& s, kui::Context<OrsoltCloud>&) {
        s.refresh_download_filter_options(app);
        s.refresh_local_filter_options(app);
        s.refresh_online_track_options();
    });
    const OrsoltCloud& state = cloud.read(app);
    return kui::into_any(kui::div()
                             .flex()
                             .flex_col()
                             .gap(kui::px(12))
                             .p(kui::px(16))
                             .size_full()
                             .child(render_header(cloud, state, window, app))
                             .child(render_tabs(cloud, state, app))
                             .child(kui::div()
                                        .flex_grow()
                                        .min_h(kui::px(0))
                                        .child(render_content(cloud, state, window, app))));
}

}  // namespace kelvanor::desk
