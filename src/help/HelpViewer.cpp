/*
 * Sends every help request through one function: an installed handler receives it as given, and
 * otherwise the shared HelpWindow shows it with the file name resolved against the program
 * directory.
 */
#include "help/HelpViewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "help/HelpWindow.h"

namespace help {

namespace {

HelpViewerHandler& Handler() {
    static HelpViewerHandler handler;
    return handler;
}

void Request(const HelpRequest& request) {
    // The handler gets the file name unresolved, so tests see the name the caller used.
    if (Handler()) {
        Handler()(request);
        return;
    }
    HelpWindow& window = HelpWindow::Instance();
    if (request.kind == HelpRequest::Kind::Topic)
        window.ShowTopic(ResolveHelpFile(request.file), request.topic);
    else
        window.ShowContents(ResolveHelpFile(request.file));
}

}  // namespace

HelpViewerHandler SetHelpViewerHandler(HelpViewerHandler handler) {
    HelpViewerHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

void ShowHelpTopic(const QString& file, int topic) {
    Request({HelpRequest::Kind::Topic, file, topic});
}

void ShowHelpContents(const QString& file) {
    Request({HelpRequest::Kind::Contents, file, 0});
}

QString ResolveHelpFile(const QString& file) {
    // An empty name stays empty; "ERRAN.HLP" becomes ERRAN.HLP in the program's directory, and a
    // relative "docs/A.HLP" is placed there likewise.
    if (file.isEmpty() || QFileInfo(file).isAbsolute()) return file;
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

}  // namespace help
