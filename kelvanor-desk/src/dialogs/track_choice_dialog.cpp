#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/track_editor/finish_point_dialog.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

bool has_single_file(const std::vector<TrackChoiceFile>& files) {
    return files.size() < 2;
}

bool has_live_outing(const std::vector<TrackChoiceFile>& files) {
    return std::ranges::any_of(
        files, [](const TrackChoiceFile& file) { return file.live_outing.has_value(); });
}

std::string live_description(bool mismatch) {
    return mismatch ? "This live outing appears far from the selected track. Telemetry will keep "
                      "arriving while you choose a track."
                    : "This outing is already receiving telemetry. Load or create a track, or "
                      "continue using the stream finish point where available.";
}

long whole_kilometres(double distance_m) {
    return std::lround(distance_m / 1000.0);
}

std::string mismatch_description(const std::vector<TrackChoiceFile>& files) {
    if (!has_single_file(files)) {
        return fmt::format("{} files appear to be far from the currently loaded track:",
                           files.size());
    }
    if (files.empty() || !files.front().distance_m) {
        return "This file appears to be far from the currently loaded track.";
    }
    return fmt::format("This file appears to be {}km from the currently loaded track.",
                       whole_kilometres(*files.front().distance_m));
}

std::string no_track_description(const std::vector<TrackChoiceFile>& files) {
    if (has_single_file(files)) {
        return "No track is loaded. Choose how this data file should be imported.";
    }
    return fmt::format("No track is loaded. Choose how these {} data files should be imported:",
                       files.size());
}

std::vector<std::string> listed_files(bool mismatch, const std::vector<TrackChoiceFile>& files) {
    std::vector<std::string> lines;
    if (has_single_file(files)) {
        return lines;
    }
    for (std::size_t index = 0; index < files.size() && index < track_choice_listed_files;
         ++index) {
        std::string line = track_choice_file_label(files[index], index);
        if (mismatch) {
            line += "  " + track_choice_distance_text(files[index].distance_m);
        }
        lines.push_back(std::move(line));
    }
    if (files.size() > track_choice_listed_files) {
        lines.push_back(fmt::format("\u2026and {} more", files.size() - track_choice_listed_files));
    }
    return lines;
}

std::vector<TrackChoiceOption> options_for(bool mismatch,
                                           const std::vector<TrackChoiceFile>& files) {
    const bool single = has_single_file(files);
    const bool live = has_live_outing(files);
    std::vector<TrackChoiceOption> options;
    std::string load_description =
        live     ? "Load a .ktrck file and update lap detection for the receiving outing."
        : single ? "Load an existing .ktrck track file, then import this file."
                 : "Load an existing .ktrck track file, then import all files.";
    options.push_back({.id = std::string(load_track_option_id),
                       .label = mismatch ? "Load a different track\u2026" : "Load a track\u2026",
                       .description = std::move(load_description)});
    options.push_back({.id = std::string(create_track_option_id),
                       .label = "Create a new track",
                       .description = single
                                          ? "Use data from this file to create a new track."
                                          : "Choose a file to use as the basis for a new track."});
    if (live) {
        options.push_back(
            {.id = std::string(continue_without_track_option_id),
             .label = "Continue without a track",
             .description = "Use the stream finish point, or keep a growing partial lap."});
    }
    if (mismatch) {
        std::string label = single && live ? "Keep the selected track"
                            : single       ? "Load the file anyway"
                                           : fmt::format("Load all {} files anyway", files.size());
        options.push_back({.id = std::string(load_anyway_option_id),
                           .label = std::move(label),
                           .description = "Import with the currently loaded track anyway."});
    }
    return options;
}

// The dialog's lasting state: its outings, taken by the first option that acts.
struct TrackChoiceState {
    bool mismatch = false;
    bool choosing_basis = false;
    std::vector<TrackChoiceFile> files;
    kui::WeakEntity<root::Root> root;
};
using SharedChoice = std::shared_ptr<TrackChoiceState>;

// The outings to import; a live outing keeps receiving where it is.
std::vector<root::LoadedOutingRecord> take_outings(TrackChoiceState& state) {
    std::vector<root::LoadedOutingRecord> outings;
    for (TrackChoiceFile& file : state.files) {
        if (!file.live_outing) {
            outings.push_back(std::move(file.record));
        }
    }
    state.files.clear();
    return outings;
}

// Hands the outings to the files panel with the track loaded now.
void import_outings(std::vector<root::LoadedOutingRecord> outings,
                    const kui::WeakEntity<root::Root>& root, kui::Window& window, kui::App& app) {
    if (auto view = root.upgrade()) {
        view->read(app).add_to_files_panel(std::move(outings), window, app);
    }
}

void load_anyway(const SharedChoice& state, kui::Window& window, kui::App& app) {
    orsolt::ui::close_top_dialog(window, app);
    import_outings(take_outings(*state), state->root, window, app);
}

// Asks for a track file, loads it, then imports the outings with it. A cancelled dialog or a
// track that does not load leaves the outings unimported, as they were before the choice.
void load_track_then_import(const SharedChoice& state, kui::Window& window, kui::App& app) {
    orsolt::ui::close_top_dialog(window, app);
    auto outings = std::make_shared<std::vector<root::LoadedOutingRecord>>(take_outings(*state));
    FileDialogRequest request = track_file_dialog();
    request.start_folder = LastUsedFolders::get(app, LastUsedFolderKind::Track);
    const kui::WindowHandle handle = window.handle();
    kui::WeakEntity<root::Root> weak = state->root;
    choose_files(
        request,
        [outings, handle, weak, &app](std::vector<std::filesystem::path> chosen) {
            if (chosen.empty() || weak.is_released()) {
                return;
            }
            const std::uint64_t generation = app.global<GlobalTrack>().generation;
            app.foreground()
                .spawn([path = chosen.front(), outings, handle, weak, generation,
                        &app]() -> kui::Task<void> {
                    auto loading =
                        root::Root::load_track(path, root::FileOrigin::Local, weak, handle, app);
                    co_await loading;
                    if (app.global<GlobalTrack>().generation == generation) {
                        co_return;  // the track did not load; its failure was shown
                    }
                    (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
                        import_outings(std::move(*outings), weak, w, a);
                    });  // a closed window takes no outings
                })
                .detach();
        },
        app);
}

// The live outing's finish point dialog opens on the telemetry it has received by then, once the
// track choice has gone; the outing follows the new track where it is once it is saved.
void open_live_finish_point(const kui::WeakEntity<LoadedOuting>& outing, kui::Window& window,
                            kui::App& app) {
    const kui::WindowHandle handle = window.handle();
    app.foreground()
        .spawn([outing, handle, &app]() -> kui::Task<void> {
            (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
                const auto held = outing.upgrade();
                if (held && held->read(a).telemetry)
                    open_finish_point_dialog(held->read(a).telemetry, w, a);
            });  // a gone outing or window opens nothing
            co_return;
        })
        .detach();
}

void create_track_from(const SharedChoice& state, std::size_t index, kui::Window& window,
                       kui::App& app) {
    if (index >= state->files.size()) {
        return;
    }
    // The new track starts from the chosen outing in the finish point dialog, which hands its
    // fastest lap to the track editor. The files are imported meanwhile with the track loaded
    // now, and follow the new one once it is saved.
    const TrackChoiceFile& chosen = state->files[index];
    std::optional<kui::WeakEntity<LoadedOuting>> live = chosen.live_outing;
    auto basis =
        live ? nullptr : std::make_shared<const telemetry::TelemetryFile>(chosen.record.file);
    orsolt::ui::close_top_dialog(window, app);
    if (live)
        open_live_finish_point(*live, window, app);
    else
        open_finish_point_dialog(std::move(basis), window, app);
    import_outings(take_outings(*state), state->root, window, app);
}

void choose_create_track(const SharedChoice& state, kui::Window& window, kui::App& app) {
    if (state->files.size() == 1) {
        create_track_from(state, 0, window, app);
        return;
    }
    state->choosing_basis = true;
    window.refresh();
}

// The live outings go on receiving without a new track, their laps found anew at once; files
// beside them stay unimported, as when the dialog is closed.
void continue_without_track(const SharedChoice& state, kui::Window& window, kui::App& app) {
    for (const TrackChoiceFile& file : state->files)
        if (file.live_outing)
            if (const auto outing = file.live_outing->upgrade())
                live_telemetry::continue_live_without_new_track(app, *outing);
    orsolt::ui::close_top_dialog(window, app);
    state->files.clear();
}

kui::AnyElement option_row(const TrackChoiceOption& option, kui::ClickHandler on_click) {
    auto label = kui::div();
    label.w_full().child(kui::text(kui::SharedString(option.label)));
    auto description = kui::div();
    description.w_full()
        .text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(option.description)));
    design::apply_type_spec(std::move(description), design::TypeRole::T2);  // in place
    auto row = kui::div();
    row.id(kui::SharedString(option.id))
        .role(kui::AccessRole::button)
        .aria_label(kui::SharedString(option.label))
        .flex()
        .flex_col()
        .w_full()
        .gap(kui::rems(4.0F / 14.0F))
        .p(kui::rems(8.0F / 14.0F))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .border_color(design::design_color("border"))
        .on_click(std::move(on_click))
        .child(std::move(label));
    if (!option.description.empty())
        row.child(std::move(description));
    return kui::into_any(std::move(row));
}

kui::ClickHandler option_handler(const SharedChoice& state, const std::string& id) {
    return [state, id](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        if (id == load_track_option_id) {
            load_track_then_import(state, window, app);
        } else if (id == create_track_option_id) {
            choose_create_track(state, window, app);
        } else if (id == load_anyway_option_id) {
            load_anyway(state, window, app);
        } else if (id == continue_without_track_option_id) {
            continue_without_track(state, window, app);
        }
    };
}

// The dialog's content opens with its own title, drawn larger and heavier, and a description in
// the smaller label size; the dialog keeps the title its opener gave it.
kui::Div titled_body(const std::string& title, const std::string& description) {
    auto body = kui::div();
    body.flex().flex_col().gap(kui::rems(0.5F));
    auto heading = kui::div();
    heading.font_weight(500).child(kui::text(kui::SharedString(title)));
    body.child(std::move(heading));
    auto text = kui::div();
    text.child(kui::text(kui::SharedString(description)));
    design::apply_type_spec(std::move(text), design::TypeRole::T2);  // in place
    body.child(std::move(text));
    return body;
}

DialogForm basis_form(const SharedChoice& state) {
    DialogForm form;
    form.title = track_choice_content(state->mismatch, state->files).dialog_title;
    auto body = titled_body("Create a new track",
                            "Choose which file to use as the basis for the new track. All files "
                            "will be imported afterwards.");
    auto list = kui::div();
    list.id(kui::SharedString(track_basis_list_id)).flex().flex_col().gap(kui::rems(0.25F));
    // Each file is one row labelled by its file label alone.
    for (std::size_t index = 0; index < state->files.size(); ++index) {
        const TrackChoiceOption row{.id = fmt::format("{}-{}", track_basis_row_id, index),
                                    .label = track_choice_file_label(state->files[index], index),
                                    .description = ""};
        list.child(option_row(
            row, [state, index](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
                create_track_from(state, index, window, app);
            }));
    }
    body.child(std::move(list));
    form.children.push_back(kui::into_any(std::move(body)));
    return form;
}

// Back to the first step; the outings stay waiting for a choice.
kui::ClickHandler import_dialog_back(const SharedChoice& state) {
    return [state](const kui::ClickEvent&, kui::Window& window, kui::App&) {
        state->choosing_basis = false;
        window.refresh();
    };
}

// Below either step: "Back" while the basis of a new track is chosen, then "Cancel", which
// dismisses the dialog as its cancel action does.
std::vector<DialogButton> telemetry_import_footer(const SharedChoice& state) {
    std::vector<DialogButton> footer;
    if (state->choosing_basis)
        footer.push_back({.id = std::string(import_back_id),
                          .label = "Back",
                          .style = ButtonKind::secondary,
                          .on_click = import_dialog_back(state)});
    footer.push_back({.id = std::string(import_cancel_id),
                      .label = "Cancel",
                      .style = ButtonKind::secondary,
                      .on_click = [](const kui::ClickEvent&, kui::Window& window, kui::App&) {
                          (void)window.dispatch_action(orsolt::ui::dialog::CancelDialog{});
                      }});
    return footer;
}

DialogForm step_form(const SharedChoice& state) {
    if (state->choosing_basis)
        return basis_form(state);
    TrackChoiceContent content = track_choice_content(state->mismatch, state->files);
    DialogForm form;
    form.title = content.dialog_title;
    auto body = titled_body(content.title, content.description);
    for (const std::string& line : content.file_lines) {
        body.child(kui::text(kui::SharedString(line)));
    }
    for (const TrackChoiceOption& option : content.options) {
        body.child(option_row(option, option_handler(state, option.id)));
    }
    form.children.push_back(kui::into_any(std::move(body)));
    return form;
}

DialogForm choice_form(const SharedChoice& state) {
    DialogForm form = step_form(state);
    form.footer = telemetry_import_footer(state);
    return form;
}

}  // namespace

std::string track_choice_file_label(const TrackChoiceFile& file, std::size_t index) {
    if (auto name = file.record.file.display_name()) {
        return *name;
    }
    return fmt::format("File {}", index + 1);
}

std::string track_choice_distance_text(std::optional<double> distance_m) {
    if (!distance_m) {
        return "far away";
    }
    return fmt::format("~{}km away", whole_kilometres(*distance_m));
}

TrackChoiceContent track_choice_content(bool mismatch, const std::vector<TrackChoiceFile>& files) {
    std::string description = has_live_outing(files) ? live_description(mismatch)
                              : mismatch             ? mismatch_description(files)
                                                     : no_track_description(files);
    return {.dialog_title = std::string(mismatch ? track_mismatch_title : no_track_loaded_title),
            .title = mismatch ? "Track mismatch detected" : "Track is required",
            .description = std::move(description),
            .file_lines = listed_files(mismatch, files),
            .options = options_for(mismatch, files)};
}

void open_track_choice(bool mismatch, std::vector<TrackChoiceFile> files,
                       kui::WeakEntity<root::Root> root, kui::Window& window, kui::App& app) {
    if (files.empty()) {
        return;
    }
    auto state = std::make_shared<TrackChoiceState>(
        TrackChoiceState{.mismatch = mismatch, .files = std::move(files), .root = std::move(root)});
    open_form_dialog([state](kui::Window&, kui::App&) { return choice_form(state); }, window, app);
}

void open_track_choice_for_outing(const kui::WeakEntity<LoadedOuting>& outing,
                                  std::optional<double> distance_m, kui::Window& window,
                                  kui::App& app) {
    auto held = outing.upgrade();
    if (!held || !held->read(app).telemetry) {
        return;
    }
    const LoadedOuting& loaded = held->read(app);
    TrackChoiceFile entry{.distance_m = distance_m,
                          .record = {.file = *loaded.telemetry, .path = loaded.path},
                          .live_outing = outing};
    auto root = root::root_of_window(window, app);
    open_track_choice(distance_m.has_value(), {std::move(entry)},
                      root ? root->downgrade() : kui::WeakEntity<root::Root>{}, window, app);
}

}  // namespace kelvanor::desk
