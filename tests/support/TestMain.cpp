// The main() of every test executable: one application for the whole run, on
// the offscreen platform, named as the program names itself, with English
// (United States) regional formats read as the user's and the fixed set
// active, as in the running program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "edit/forms/DateTimeForms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Errandor"));
    forms::InitUserFormats(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
