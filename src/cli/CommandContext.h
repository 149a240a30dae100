#pragma once
// What a command works on: the folder of the task table, the three standard
// streams and the local time zone. The program passes its own folder, stdin,
// stdout, stderr and the system's zone; a test passes a temporary folder,
// buffers and a zone of its choice.

#include <QIODevice>
#include <QString>
#include <QTimeZone>

namespace cli {

struct CommandContext {
    QString dataDirectory;  // ending in '/'
    QIODevice* input = nullptr;
    QIODevice* output = nullptr;  // results
    QIODevice* errors = nullptr;  // messages
    QTimeZone localZone = QTimeZone::systemTimeZone();
};

// How a command ends.
enum ExitStatus {
    kSuccess = 0,
    kFailure = 1,   // the command could not be done; nothing was changed
    kBadUsage = 2,  // the command line cannot be understood
};

// Writes `message` and a line end to standard error.
void Tell(const CommandContext& context, const QString& message);

// `characters` each with its code, for a message: "✓ (U+2713), € (U+20AC)".
QString CharactersWithCodes(const QString& characters);

// Writes `bytes` to standard output; false (after a message) when the output
// refuses them.
bool Put(const CommandContext& context, const QByteArray& bytes);

}  // namespace cli
