/*
 * Trims only the space character and splits text on a literal, case-sensitive separator.
 */
#include "store/TextHelpers.h"

namespace store {

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ');
}

}  // namespace

QString TrimLeftBlanks(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text.at(start))) ++start;
    return text.mid(start);
}

QString TrimRightBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text.at(end - 1))) --end;
    return text.left(end);
}

QString TrimBlanks(const QString& text) {
    return TrimLeftBlanks(TrimRightBlanks(text));
}

void SplitText(const QString& text, const QString& separator, QStringList& pieces) {
    if (separator.isEmpty()) {
        pieces.append(text);
        return;
    }
    qsizetype start = 0;
    for (;;) {
        // Trace "a,,b" on ",": found at 1, appends "a", start 2; found at 2, appends "", start 3;
        // none left, appends "b". A text ending in the separator ends with an empty piece.
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0) {
            pieces.append(text.mid(start));
            return;
        }
        pieces.append(text.mid(start, at - start));
        start = at + separator.size();
    }
}

}  // namespace store
