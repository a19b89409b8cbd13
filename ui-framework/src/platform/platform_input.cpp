// Qt's pointer, keyboard, input-method and drag-and-drop events, handed to the window.

#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/platform_window.hpp"
#include "platform/qt_input.hpp"
#include "ui-framework/input_handler.hpp"

namespace kui::detail {

namespace {

Point point_of(QPointF p) {
    return {static_cast<Pixels>(p.x()), static_cast<Pixels>(p.y())};
}

// Uses the steady clock, so a change of the system time can't stretch or shrink the gap between
// two clicks. Only differences between two readings mean anything.
std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A move event has room for one button, so the order of the list sets the priority: with left and
// right both held, left is reported. Other buttons alone count as none held.
std::optional<MouseButton> held_button(Qt::MouseButtons buttons) {
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        if (buttons.testFlag(b))
            return mouse_button_of(b);
    return std::nullopt;
}

// Keeps only local files from a mixed drag. An empty result, from missing data or purely remote
// addresses, is what makes DragEnter refuse the drag.
ExternalPaths local_paths(const QMimeData* mime) {
    ExternalPaths out;
    if (!mime)
        return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            out.paths.push_back(url.toLocalFile().toStdString());
    return out;
}

// Converts a UTF-16 offset within `text` for ranges of the new composition.
std::optional<Utf16Range> preedit_selection(const QInputMethodEvent& e) {
    // The first cursor attribute with a valid position decides. A start of 2 becomes the empty
    // range 2 to 2, a caret without a selection; with no such attribute the handler gets no
    // selection for the composition.
    for (const QInputMethodEvent::Attribute& a : e.attributes())
        if (a.type == QInputMethodEvent::Cursor && a.start >= 0)
            return Utf16Range{static_cast<std::size_t>(a.start), static_cast<std::size_t>(a.start)};
    return std::nullopt;
}

// The head of the selection (the caret), in UTF-16 units.
std::size_t caret_of(InputHandler& handler, Window& w, App& app) {
    auto selection = handler.selected_text_range(w, app);
    if (!selection)
        return 0;
    // For a selection covering 3 to 7 the caret is 7, or 3 if it was made backwards. Without a
    // selection the function falls back to 0.
    return selection->reversed ? selection->range.start : selection->range.end;
}

// The text around the caret that input methods may read or replace: a field's whole text.
// `read` is told the range the field gave, which ends at the text's length in its own units.
std::string surrounding_text(InputHandler& handler, std::optional<Utf16Range>& read, Window& w,
                             App& app) {
    constexpr std::size_t to_the_end = std::numeric_limits<std::size_t>::max();
    return handler.text_for_range({0, to_the_end}, read, w, app).value_or(std::string());
}

// The length of a field's text in UTF-16 units: the end of the range it read, else the length
// of the text it gave.
std::size_t text_length(InputHandler& handler, Window& w, App& app) {
    std::optional<Utf16Range> read;
    const std::string text = surrounding_text(handler, read, w, app);
    if (read)
        return read->end;
    // Converted to a QString first because the std::string's size counts UTF-8 bytes: "é" takes
    // two bytes but is one UTF-16 unit.
    return static_cast<std::size_t>(QString::fromStdString(text).size());
}

// The committed text replaces a range around the caret (an input method correcting "teh" to
// "the" sends the three units before the caret): from the replacement start after the caret
// (before it when negative), the replacement length long; only its part within the text counts.
Utf16Range replacement_range(const QInputMethodEvent& e, InputHandler& handler, Window& w,
                             App& app) {
    // Signed arithmetic is needed here, since the replacement start may be negative and reach past
    // the beginning of the text.
    auto caret = static_cast<long long>(caret_of(handler, w, app));
    auto length = static_cast<long long>(text_length(handler, w, app));
    long long from = caret + e.replacementStart();
    long long start = std::clamp<long long>(from, 0, length);
    // The end is computed from the unclamped `from`, so cutting off the front does not push the
    // range further right. With the caret at 1, a start of -3 and a length of 3, `from` is -2 and
    // the range becomes 0 to 1. Using `start` as the lower bound keeps the range from turning
    // inside out.
    long long end = std::clamp<long long>(from + e.replacementLength(), start, length);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

// One event may both finish a composition and begin the next, so the commit is settled before the
// new preedit is marked. An event with neither text cancels the composition: the marked text, if
// there is any, is replaced by nothing. Without an input handler the event has no effect.
void apply_input_method_event(const QInputMethodEvent& e, Window& w, App& app) {
    InputHandler* handler = w.input_handler();
    if (!handler)
        return;
    std::string commit = e.commitString().toStdString();
    std::string preedit = e.preeditString().toStdString();
    bool replaces = e.replacementLength() != 0;
    if (replaces) {
        // The composition goes first, so the range counts from the caret in the committed text.
        if (handler->marked_text_range(w, app))
            handler->replace_text_in_range(std::nullopt, "", w, app);
        handler->replace_text_in_range(replacement_range(e, *handler, w, app), commit, w, app);
        handler->unmark_text(w, app);
    } else if (!commit.empty() || preedit.empty()) {
        // A commit (or a cancelled composition) replaces the marked text.
        if (!commit.empty() || handler->marked_text_range(w, app))
            handler->replace_text_in_range(std::nullopt, commit, w, app);
        handler->unmark_text(w, app);
    }
    // Comes last so that the new composition starts after the committed text is in place and the
    // old marking is gone. An empty preedit leaves nothing marked.
    if (!preedit.empty())
        handler->replace_and_mark_text_in_range(std::nullopt, preedit, preedit_selection(e), w,
                                                app);
}

// Whether input is enabled can be answered without a handler, and false there tells Qt that no
// text field has the focus. For the other queries an invalid QVariant means there is no answer.
// Positions are offsets into the field's whole text, and since ImSurroundingText returns that
// whole text, they need no shifting.
QVariant answer_query(Qt::InputMethodQuery query, Window& w, App& app) {
    InputHandler* handler = w.input_handler();
    if (query == Qt::ImEnabled)
        return handler != nullptr;
    if (!handler)
        return {};
    auto selection = handler->selected_text_range(w, app);
    switch (query) {
        case Qt::ImCursorRectangle: {
            if (!selection)
                return {};
            std::size_t head = selection->reversed ? selection->range.start : selection->range.end;
            // Asks for the bounds of an empty range at the caret. Such a range may have no width,
            // so the rectangle is made at least 1 wide to give input methods something to place
            // their popup against.
            auto b = handler->bounds_for_range({head, head}, w, app);
            if (!b)
                return {};
            return QRectF(b->origin.x, b->origin.y, std::max(1.f, b->size.width), b->size.height);
        }
        case Qt::ImCursorPosition:
            if (!selection)
                return {};
            // The cursor is the moving end of the selection and the anchor the fixed one. For 3 to
            // 7 selected forwards, the cursor is 7 and the anchor 3; selected backwards, they
            // swap.
            return static_cast<int>(selection->reversed ? selection->range.start
                                                        : selection->range.end);
        case Qt::ImAnchorPosition:
            if (!selection)
                return {};
            return static_cast<int>(selection->reversed ? selection->range.end
                                                        : selection->range.start);
        case Qt::ImCurrentSelection: {
            if (!selection)
                return {};
            std::optional<Utf16Range> read;
            return QString::fromStdString(
                handler->text_for_range(selection->range, read, w, app).value_or(std::string()));
        }
        case Qt::ImSurroundingText: {
            std::optional<Utf16Range> read;
            return QString::fromStdString(surrounding_text(*handler, read, w, app));
        }
        case Qt::ImHints:
            // A field that hides its text also asks input methods not to predict from it or
            // capitalize it, and marks the content as sensitive.
            return static_cast<int>(handler->hides_text(w, app)
                                        ? Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                              Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                        : Qt::ImhNone);
        default:
            return {};
    }
}

}  // namespace

// Call it exactly once per press, because it updates the stored press as well as returning the
// count. With an interval of 400 ms, presses of one button on one spot at 0, 300 and 600 ms count
// 1, 2 and 3: each gap is measured from the press before, not from the first.
int PlatformWindow::click_count_for(const QMouseEvent& m) {
    std::uint64_t now = now_ms();
    auto* hints = QGuiApplication::styleHints();
    // The distance is the sum of the horizontal and vertical movement, so 3 right and 4 down count
    // as 7 against Qt's double-click distance.
    QPointF moved = m.position() - last_press_at_;
    // Only presses of the same button count on: a right click between two left clicks starts over.
    bool again =
        click_count_ > 0 && m.button() == last_press_button_ &&
        now - last_press_ms_ <= static_cast<std::uint64_t>(hints->mouseDoubleClickInterval()) &&
        moved.manhattanLength() <= hints->mouseDoubleClickDistance();
    click_count_ = again ? click_count_ + 1 : 1;
    // Stored even when the count starts over, so this press can be the first of a new series.
    last_press_ms_ = now;
    last_press_at_ = m.position();
    last_press_button_ = m.button();
    return click_count_;
}

// Returning true ends the event's handling: PlatformWindow::event returns at once and a draw is
// deferred. False passes the event on to the cases there and to QWindow. The caller holds an
// update scope around the whole call.
bool PlatformWindow::dispatch_input(QEvent* e) {
    kui::Window& w = owner_.window;
    App& app = owner_.app;
    switch (e->type()) {
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            w.dispatch_mouse_move(MouseMoveEvent{point_of(m->position()), held_button(m->buttons()),
                                                 modifiers_of(m->modifiers())});
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            auto button = mouse_button_of(m->button());
            // A button the framework has no name for is swallowed before click_count_for runs, so
            // it does not interrupt a series of clicks.
            if (!button)
                return true;
            w.dispatch_mouse_down(MouseDownEvent{*button, point_of(m->position()),
                                                 modifiers_of(m->modifiers()),
                                                 click_count_for(*m)});
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            auto button = mouse_button_of(m->button());
            if (!button)
                return true;
            // The release repeats the count of the latest counted press, so both halves of a
            // double click report 2. The lower limit of 1 covers a release that arrives before any
            // press was counted.
            w.dispatch_mouse_up(MouseUpEvent{*button, point_of(m->position()),
                                             modifiers_of(m->modifiers()),
                                             std::max(1, click_count_)});
            return true;
        }
        case QEvent::MouseButtonDblClick:
            return true;  // counted from the presses themselves
        case QEvent::Leave:
            // Leaving is told as a move to a position outside the window with no button held, so
            // listeners learn of it through the same path as other moves.
            w.dispatch_mouse_move(MouseMoveEvent{pointer_outside_window, std::nullopt, {}});
            return true;
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(e);
            w.dispatch_scroll_wheel(ScrollWheelEvent{point_of(wheel->position()),
                                                     scroll_delta_of(*wheel),
                                                     modifiers_of(wheel->modifiers())});
            return true;
        }
        case QEvent::NativeGesture: {
            auto* g = static_cast<QNativeGestureEvent*>(e);
            // Only zooming is turned into a pinch; other native gestures are left to QWindow.
            if (g->gestureType() != Qt::ZoomNativeGesture)
                return false;
            w.dispatch_pinch(PinchEvent{point_of(g->position()), static_cast<float>(g->value()),
                                        modifiers_of(g->modifiers())});
            return true;
        }
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            auto keystroke = keystroke_of(*k);
            if (!keystroke)
                return false;
            // Whether the window used the key is passed on through the accepted flag and not
            // through the return value, so Qt can see that a key was left unused although handling
            // ends here.
            bool handled = w.dispatch_keystroke(KeyDownEvent{*keystroke, k->isAutoRepeat()});
            e->setAccepted(handled);
            return true;
        }
        case QEvent::InputMethod:
            apply_input_method_event(*static_cast<QInputMethodEvent*>(e), w, app);
            // Requested after every input-method event, because the text, the marking or the caret
            // may have changed.
            w.refresh();
            return true;
        case QEvent::InputMethodQuery: {
            auto* q = static_cast<QInputMethodQueryEvent*>(e);
            // One event can ask several questions, each a bit in the mask: 0x3 asks for ImEnabled
            // and ImCursorRectangle. Shifting an unsigned 1 keeps the highest bit, 31, well
            // defined.
            for (int bit = 0; bit < 32; ++bit) {
                auto query = static_cast<Qt::InputMethodQuery>(1u << bit);
                if (q->queries() & query)
                    q->setValue(query, answer_query(query, w, app));
            }
            q->accept();
            return true;
        }
        case QEvent::DragEnter: {
            auto* d = static_cast<QDragEnterEvent*>(e);
            ExternalPaths paths = local_paths(d->mimeData());
            // A drag without local files is refused and the window never hears of its entry.
            if (paths.paths.empty()) {
                d->ignore();
                return true;
            }
            // The paths are handed over here only; the later move and drop events pass just a
            // point, so the window must keep the paths from this call until the drag leaves or
            // drops.
            w.dispatch_file_drag_enter(std::move(paths), point_of(d->position()));
            d->acceptProposedAction();
            return true;
        }
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            w.dispatch_file_drag_move(point_of(d->position()));
            d->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave:
            w.dispatch_file_drag_leave();
            return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            w.dispatch_file_drop(point_of(d->position()));
            d->acceptProposedAction();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kui::detail
