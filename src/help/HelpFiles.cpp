/*
 * Keeps the application's help file name and turns the Help button and company help requests into
 * help viewer calls.
 */
#include "help/HelpFiles.h"

#include <QCoreApplication>
#include <QDir>

#include "help/HelpTopics.h"
#include "help/HelpViewer.h"

namespace help {

namespace {

QString& HelpFileName() {
    // A function-local static is set on first use, so the name starts as kApplicationHelpFileName.
    static QString name = QString::fromLatin1(kApplicationHelpFileName);
    return name;
}

}  // namespace

QString ApplicationHelpFile() {
    return HelpFileName();
}

void SetApplicationHelpFile(const QString& file) {
    HelpFileName() = file;
}

void ShowApplicationHelpTopic(int topic) {
    ShowHelpTopic(ApplicationHelpFile(), topic);
}

void ShowCompanyHelp() {
    const QString kept = ApplicationHelpFile();
    SetApplicationHelpFile(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QString::fromLatin1(kCompanyHelpFileName)));
    ShowHelpContents(ApplicationHelpFile());
    SetApplicationHelpFile(kept);
}

}  // namespace help
