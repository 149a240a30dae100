#pragma once
// The help viewer: shows one topic of a help file by its number, or the
// contents of a help file, in the program's help window (HelpWindow).
//
// Every request goes through one replaceable handler so that tests can see
// which topic of which file a control asks for without opening a window;
// without a handler the real help window shows it.

#include <QString>
#include <functional>

namespace help {

// One request to the help viewer, with the file name as the caller gave it:
// a bare or relative name is looked for in the program directory.
struct HelpRequest {
    enum class Kind { Topic, Contents };
    Kind kind = Kind::Topic;
    QString file;
    int topic = 0;  // Topic only
};

using HelpViewerHandler = std::function<void(const HelpRequest& request)>;
// Installs `handler` (an empty one restores the real help window); returns the
// previous handler.
HelpViewerHandler SetHelpViewerHandler(HelpViewerHandler handler);

// Shows topic `topic` of `file`.
void ShowHelpTopic(const QString& file, int topic);
// Shows the contents of `file`.
void ShowHelpContents(const QString& file);

// `file` with a bare or relative name placed in the program directory (the
// directory of the running program file); an absolute path as it is.
QString ResolveHelpFile(const QString& file);

}  // namespace help
