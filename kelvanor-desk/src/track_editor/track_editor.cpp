#include "kelvanor-desk/track_editor/track_editor.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <string_view>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;

namespace {

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

TrackEditor::TrackEditor(PreparedTrackEditor prepared)
    : track_name_(std::move(prepared.track_name)),
      editing_existing_track_(prepared.editing_existing_track),
      track_file_(std::move(prepared.track_file)),
      start_save_(std::move(prepared.start_save)) {}

void TrackEditor::save(const kui::Entity<TrackEditor>& editor, bool save_as, kui::Window& window,
                       kui::App& app) {
    std::optional<TrackSaveRequest> request;
    TrackSaveStarter start;
    app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        if (self.save_in_progress_)
            return;
        if (is_blank(self.track_name_)) {
            self.message_ = track_name_required;
            cx.notify();
            return;
        }
        self.message_.reset();
        self.save_in_progress_ = true;
        request = TrackSaveRequest{
            .save_as = save_as, .track_file = self.track_file_, .track_name = self.track_name_};
        start = self.start_save_;
        cx.notify();
    });
    // Started outside the editor's update, so the starter may read or update the editor.
    if (request && start)
        start(std::move(*request), window.handle(), editor.downgrade(), app);
}

void TrackEditor::finish_save(const kui::WeakEntity<TrackEditor>& editor,
                              std::expected<std::filesystem::path, std::string> result,
                              kui::WindowHandle window, kui::App& app) {
    auto updated = app.update(editor, [&](TrackEditor& self, kui::Context<TrackEditor>& cx) {
        self.save_in_progress_ = false;
        if (result)
            self.track_file_ = *result;
        else
            self.message_ = result.error();
        cx.notify();
    });
    if (!updated || !result)
        return;
    // A window closed meanwhile has no dialog left to close.
    (void)app.update_window(
        window, [](kui::Window& w, kui::App& a) { orsolt::ui::close_top_dialog(w, a); });
}

kui::AnyElement TrackEditor::render(kui::Window&, kui::Context<TrackEditor>&) {
    auto view = kui::div();
    view.flex().flex_col().flex_1().gap(kui::rems(design::design_geometry("field_gap")));
    view.child(kui::text(kui::SharedString(track_name_)));
    if (message_)
        view.child(kui::div()
                       .text_color(design::design_color("danger"))
                       .child(kui::text(kui::SharedString(*message_))));
    return kui::into_any(std::move(view));
}

}  // namespace kelvanor::desk
