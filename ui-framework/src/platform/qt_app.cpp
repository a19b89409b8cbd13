#include "platform/qt_app.hpp"

#include <QApplication>
#include <cstdlib>

namespace kui::detail {

void ensure_qt_application(bool headless) {
    if (QCoreApplication::instance())
        return;
    if (headless && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "kelvanor";
    static char* argv[] = {name, nullptr};
    // Lives for the rest of the process: Qt objects made later rely on it. A widget application,
    // so that the program's file dialogs can be Qt's.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

}  // namespace kui::detail
