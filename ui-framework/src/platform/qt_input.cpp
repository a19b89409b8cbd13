/*
 * Translates Qt modifier flags, mouse buttons, key presses and wheel turns into the framework's
 * own input values. Nothing is kept between calls; apart from its argument, only the wheel
 * conversion reads anything else, the desktop's lines per notch. Key events take the longest path:
 * lone modifiers are refused first, then events that carry only text are handled, and the rest get
 * a name and, when printable, the typed text.
 */
#include "platform/qt_input.hpp"

#include <QGuiApplication>
#include <QStyleHints>

namespace kui::detail {

Modifiers modifiers_of(Qt::KeyboardModifiers m) {
    // Qt's keyboard modifiers have no flag for a function key, so that field stays false.
    return Modifiers{.control = m.testFlag(Qt::ControlModifier),
                     .alt = m.testFlag(Qt::AltModifier),
                     .shift = m.testFlag(Qt::ShiftModifier),
                     .platform = m.testFlag(Qt::MetaModifier),
                     .function = false};
}

std::optional<MouseButton> mouse_button_of(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return MouseButton::left;
        case Qt::RightButton:
            return MouseButton::right;
        case Qt::MiddleButton:
            return MouseButton::middle;
        case Qt::BackButton:
            return MouseButton::back;
        case Qt::ForwardButton:
            return MouseButton::forward;
        // Covers Qt's further extra buttons and NoButton; callers have to handle the empty result.
        default:
            return std::nullopt;
    }
}

namespace {

const char* named_key(int key) {
    switch (key) {
        case Qt::Key_Escape:
            return "escape";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "enter";
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab. Both share one name here, and keystroke_of sets shift
        // so that they stay distinct.
        case Qt::Key_Backtab:
            return "tab";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Insert:
            return "insert";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Menu:
            return "menu";
        // Null tells keystroke_of to derive the name from the key code instead.
        default:
            return nullptr;
    }
}

bool is_modifier_key(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

// Whether the text a key typed is printable: its first character, read as a whole code point
// (a character beyond the basic plane comes as two UTF-16 units, neither printable alone).
bool is_printable_text(const QString& text) {
    // Must come first, since at(0) needs a non-empty string.
    if (text.isEmpty())
        return false;
    char32_t first = text.at(0).unicode();
    // The units D83D DE00, for example, join into U+1F600. An unpaired surrogate stays as it is
    // and counts as unprintable.
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(text.at(0), text.at(1));
    return QChar::isPrint(first);
}

}  // namespace

std::optional<Keystroke> keystroke_of(const QKeyEvent& event) {
    int key = event.key();
    if (is_modifier_key(key))
        return std::nullopt;
    // Some input paths name no key for a character beyond the keyboard's (an emoji, say) and send
    // only its text: the character itself is the key.
    if ((key == 0 || key == Qt::Key_unknown) && is_printable_text(event.text())) {
        Keystroke typed;
        typed.modifiers = modifiers_of(event.modifiers());
        typed.key = event.text().toLower().toStdString();
        typed.key_char = event.text().toStdString();
        return typed;
    }
    // Key 0 has to stop here: it is below 0x110000 and would otherwise become a keystroke named by
    // the null character.
    if (key == 0 || key == Qt::Key_unknown)
        return std::nullopt;
    Keystroke k;
    k.modifiers = modifiers_of(event.modifiers());
    if (key == Qt::Key_Backtab)
        k.modifiers.shift = true;
    // Named keys go before the code point branch because space is code point 0x20 and would
    // otherwise be named " ".
    if (const char* name = named_key(key)) {
        k.key = name;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // F5 is Key_F1 + 4, which gives "f5". F13 and above match no branch and yield nothing.
        k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    } else if (key < 0x110000) {
        // Qt names printable keys by their Unicode code point.
        char32_t code = static_cast<char32_t>(key);
        // Key 0xC9 (É) becomes "é", so the name does not depend on shift.
        k.key = QString::fromUcs4(&code, 1).toLower().toStdString();
    } else {
        return std::nullopt;
    }
    // Shift+A gives key "a" with key_char "A". Control characters, such as U+0001 or the carriage
    // return of Enter, are unprintable and leave key_char unset.
    QString text = event.text();
    if (is_printable_text(text))
        k.key_char = text.toStdString();
    else if (k.key == "space")
        k.key_char = " ";
    return k;
}

ScrollDelta scroll_delta_of(const QWheelEvent& event) {
    QPoint pixels = event.pixelDelta();
    if (!pixels.isNull())
        return ScrollDelta::pixels(
            {static_cast<Pixels>(pixels.x()), static_cast<Pixels>(pixels.y())});
    // One notch of a mouse wheel is 120 units and scrolls the desktop's number of lines.
    constexpr float units_per_notch = 120;
    float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
    // With 3 lines per notch, an angle of 120 gives 3 lines and 60 gives 1.5, so finer wheels keep
    // their fractions.
    QPoint angle = event.angleDelta();
    return ScrollDelta::lines(
        {angle.x() / units_per_notch * lines, angle.y() / units_per_notch * lines});
}

}  // namespace kui::detail
