/*
 * Opens the dialog that signs a person in to the cloud and starts the sign-in once it is up. One
 * shared view ties the parts together: the dialog's builder keeps it alive, while the session
 * subscription stored inside it updates the failure text and closes the dialog after a success.
 * The form and its footer are made anew on each build, and the body is drawn from the live cloud
 * state. The subscription and the dialog id must be in place before the sign-in starts, so that
 * its outcome finds the right dialog.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_sign_in_view.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"

#include <memory>
#include <optional>
#include <string>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// What the dialog keeps beside the cloud state while it is open.
struct SignInView {
    OrsoltCloudEntity cloud;
    kui::WindowHandle window;
    std::uint64_t dialog = 0;  // the kit's id of the dialog
    // Why the last sign-in failed, until another one starts.
    std::optional<std::string> failure = std::nullopt;
    // Held by the view itself, so that listening ends when the view goes.
    kui::Subscription session_changes = {};
};

kui::AnyElement line(std::string id, std::string text, design::TypeRole role, const char* colour) {
    auto box = kui::div();
    box.id(kui::SharedString(std::move(id)))
        .role(kui::AccessRole::label)
        .aria_label(kui::SharedString(text))
        .text_color(design::design_color(colour));
    design::apply_type_spec(std::move(box), role);
    return kui::into_any(std::move(box).child(kui::text(kui::SharedString(std::move(text)))));
}

// Does nothing once an account is present, so opening the dialog or pressing Enter while signed in
// starts no second sign-in. A sign-in already running is not looked for here; the Enter handler
// checks that before it calls.
void start_sign_in(const OrsoltCloudEntity& cloud, kui::App& app) {
    app.update(cloud, [](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
        if (!state.account)
            state.sign_in(cx);
    });
}

// May be called at any time: with no sign-in running it leaves the state alone, so dismissing the
// dialog after a success keeps the account.
void cancel_running_sign_in(const OrsoltCloudEntity& cloud, kui::App& app) {
    app.update(cloud, [](OrsoltCloud& state, kui::Context<OrsoltCloud>& cx) {
        if (state.signing_in)
            state.cancel_sign_in(cx);
    });
}

// The dialog goes when it is still the top one; under another dialog it stays, saying who is
// signed in, until the person closes it.
void close_when_on_top(const SignInView& view, kui::App& app) {
    (void)app.update_window(view.window, [&](kui::Window& window, kui::App& a) {
        // With no dialog open the id is empty and matches nothing, not even the 0 a view holds
        // before its dialog is opened.
        if (orsolt::ui::Root::read(window, a).top_dialog_id() == view.dialog)
            orsolt::ui::close_top_dialog(window, a);
    });
}

// Keeps the view in step with the session. The handler holds the view weakly because the view owns
// the subscription: a strong pointer would form a cycle, and neither would be freed.
void follow_session(const std::shared_ptr<SignInView>& view, kui::App& app) {
    view->session_changes = app.subscribe<CloudSessionChanged>(
        view->cloud,
        [weak = std::weak_ptr<SignInView>(view)](const OrsoltCloudEntity&,
                                                 const CloudSessionChanged& changed, kui::App& a) {
            const auto shown = weak.lock();
            if (!shown)
                return;
            if (const auto* failed = std::get_if<session_change::SignInFailed>(&changed.change)) {
                shown->failure = failed->message;
            } else if (std::holds_alternative<session_change::AuthorizationChanged>(
                           changed.change)) {
                // The old message goes only if a sign-in is running; an authorization change
                // outside one leaves it standing.
                if (a.read(shown->cloud).signing_in)
                    shown->failure.reset();
            } else if (std::holds_alternative<session_change::Authenticated>(changed.change)) {
                // Closed after this handler: closing drops the view, and this subscription.
                a.defer([weak](kui::App& later) {
                    // Locked again, since the view may have gone between the event and this
                    // deferred call.
                    if (const auto still = weak.lock())
                        close_when_on_top(*still, later);
                });
            }
        });
}

// Fills the body while a sign-in runs. The code with its page and the spinner with its status are
// independent, so either, both or neither may show.
kui::Div render_progress(const OrsoltCloud& state, kui::Window& window, kui::App& app,
                         kui::Div body) {
    if (state.authorization_pending) {
        body.child(line("cloud-sign-in-enter-code", "Enter code", design::TypeRole::L2, "muted"))
            .child(line("cloud-user-code", state.authorization_pending->user_code,
                        design::TypeRole::H2, "foreground"))
            .child(line("cloud-verification-page",
                        "at " + state.authorization_pending->verification_uri, design::TypeRole::L2,
                        "muted"));
    }
    if (state.status_text) {
        body.child(kui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(kui::px(6))
                       .child(orsolt::ui::Spinner{.size = orsolt::ui::SizeStep::small(),
                                                  .color = design::design_color("muted")}
                                  .render(window, app))
                       .child(line("cloud-sign-in-status", *state.status_text, design::TypeRole::L2,
                                   "muted")));
    }
    return body;
}

// Picks one of four bodies, and the order decides. A running sign-in comes first, so a failure
// left from the last try stays hidden behind the progress; a present account comes next and hides
// it too.
kui::Div render_body(const SignInView& view, const OrsoltCloud& state, kui::Window& window,
                     kui::App& app, kui::Div body) {
    body.flex().flex_col().gap(kui::px(8));
    if (state.signing_in)
        return render_progress(state, window, app, std::move(body));
    if (state.account) {
        return std::move(body).child(line("cloud-sign-in-account",
                                          "Signed in as " + state.account->user.display_name,
                                          design::TypeRole::T1, "foreground"));
    }
    if (view.failure) {
        return std::move(body).child(
            line("cloud-sign-in-failure", *view.failure, design::TypeRole::T1, "danger"));
    }
    return std::move(body).child(line("cloud-sign-in-hint",
                                      "Sign in with your browser to use Orsolt Cloud.",
                                      design::TypeRole::T1, "muted"));
}

// Gives the buttons for the state at the time of the call: Cancel alone during a sign-in, Close
// alone once signed in, otherwise Close and Sign in. The handlers capture the entity and not
// `state`, as they run long after that reference was read.
std::vector<DialogButton> footer(const std::shared_ptr<SignInView>& view,
                                 const OrsoltCloud& state) {
    const OrsoltCloudEntity cloud = view->cloud;
    if (state.signing_in) {
        return {{.id = "cloud-cancel-sign-in",
                 .label = "Cancel",
                 .on_click = [cloud](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
                     cancel_running_sign_in(cloud, app);
                     orsolt::ui::close_top_dialog(window, app);
                 }}};
    }
    std::vector<DialogButton> buttons{
        {.id = "cloud-sign-in-close",
         .label = "Close",
         .on_click = [](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
             orsolt::ui::close_top_dialog(window, app);
         }}};
    if (!state.account) {
        buttons.push_back({.id = "cloud-sign-in",
                           .label = "Sign in",
                           .style = ButtonKind::primary,
                           .disabled = !state.host,
                           .on_click = [cloud](const kui::ClickEvent&, kui::Window&,
                                               kui::App& app) { start_sign_in(cloud, app); }});
    }
    return buttons;
}

DialogForm sign_in_form(const std::shared_ptr<SignInView>& view, kui::App& app) {
    const OrsoltCloud& state = view->cloud.read(app);
    DialogForm form;
    form.title = std::string(sign_in_dialog_title);
    form.width = kui::rems(28);
    // The body reads the state anew at every draw.
    form.content = [view](orsolt::ui::DialogContent container, kui::Window& w, kui::App& a) {
        return std::move(container).child(
            render_body(*view, view->cloud.read(a), w, a, kui::div()));
    };
    // Fixed to the state just read, unlike the body, so the buttons change only when the form is
    // built again.
    form.footer = footer(view, state);
    // Enter starts a sign-in where the footer offers one; the dialog stays for its code.
    const OrsoltCloudEntity cloud = view->cloud;
    form.on_confirm([cloud](const kui::ClickEvent&, kui::Window&, kui::App& a) {
        if (!a.read(cloud).signing_in)
            start_sign_in(cloud, a);
        return false;
    });
    // Escape, the close button and the backdrop end the sign-in with the dialog.
    form.buttons.cancel = std::make_shared<const DialogCallback>(
        [cloud](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            cancel_running_sign_in(cloud, a);
            return true;
        });
    return form;
}

}  // namespace

void open_cloud_sign_in(kui::Window& window, kui::App& app) {
    const auto cloud = orsolt_cloud_entity(app);
    if (!cloud)
        return;
    // Owned by the dialog's builder and the form callbacks made from it; when those go, so do the
    // view and its subscription.
    auto view =
        std::make_shared<SignInView>(SignInView{.cloud = *cloud, .window = window.handle()});
    follow_session(view, app);
    orsolt::ui::Root::update(
        window, app,
        [view](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [view](orsolt::ui::Dialog dialog, kui::Window& win, kui::App& a) {
                    return apply_dialog_form(sign_in_form(view, a), std::move(dialog), win);
                },
                w, cx);
            // Read right after opening, while the new dialog is the top one; close_when_on_top
            // compares against it later.
            view->dialog = root.top_dialog_id().value_or(0);
        });
    // Comes last, because a change sent while the sign-in starts must find the subscription in
    // place and the dialog id set.
    start_sign_in(*cloud, app);
}

}  // namespace kelvanor::desk
