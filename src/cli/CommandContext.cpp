/*
 * The three output helpers every command shares: messages go to the context's errors device,
 * results to its output device, and unstorable characters are written out with their code points.
 */
#include "cli/CommandContext.h"

#include <QStringList>

namespace cli {

namespace {

const char* const kCannotWrite = "Cannot write to standard output: %1";

}  // namespace

void Tell(const CommandContext& context, const QString& message) {
    // The write's result is not checked, so a message that cannot be written is lost without any
    // further report.
    context.errors->write((message + u'\n').toUtf8());
}

QString CharactersWithCodes(const QString& characters) {
    QStringList each;
    for (const char32_t c : characters.toUcs4()) {
        // Hexadecimal in upper case, padded to at least four digits and never cut: é becomes "é
        // (U+00E9)" and U+1F600 keeps all five digits.
        const QString code = QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        each << QString::fromUcs4(&c, 1) + QStringLiteral(" (U+") + code + u')';
    }
    return each.join(QStringLiteral(", "));
}

bool Put(const CommandContext& context, const QByteArray& bytes) {
    // A write that takes fewer bytes than asked counts as refused, just like an error. The reason
    // then goes to the errors device.
    if (context.output->write(bytes) == bytes.size()) return true;
    Tell(context, QString::fromUtf8(kCannotWrite).arg(context.output->errorString()));
    return false;
}

}  // namespace cli
