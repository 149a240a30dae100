// The main() of every test executable: one application for the whole run, on
// the offscreen platform, named as the program names itself, with English
// (United States) regional formats read as the user's and the fixed set
// active, as in the running program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "forms/DateTimeForms.h"

namespace {

// The offscreen platform warns about every raise, mask and keyboard grab it
// cannot do; the rest of Qt's messages still go to the test's output.
QtMessageHandler defaultHandler = nullptr;

void QuietOffscreenHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(QuietOffscreenHandler);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Errandor"));
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
