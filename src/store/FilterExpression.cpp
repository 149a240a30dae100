#include "store/FilterExpression.h"

#include <QStringList>

#include "store/TextHelpers.h"

namespace store {

namespace {

QString StoredDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Only a to z become capitals, so the key compares like the index key
// upper(KEYS); the double quote would end the engine's text literal early.
QString KeyOfPiece(const QString& piece) {
    QString key;
    for (QChar c : TrimBlanks(piece)) {
        if (c == u'"') continue;
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
        key += c;
    }
    return key;
}

}  // namespace

QString BuildFilterExpression(const FilterState& state, const QDate& today) {
    QString expression;
    QString joiner;

    QString lower;
    QString upper;
    switch (state.FilterDateIndex) {
        case kToday:
            lower = upper = StoredDate(today);
            break;
        case kTomorrow:
            lower = upper = StoredDate(today.addDays(1));
            break;
        case kNext7Days:
            lower = StoredDate(today);
            upper = StoredDate(today.addDays(7));
            break;
        case kNext30Days:
            lower = StoredDate(today);
            upper = StoredDate(today.addDays(30));
            break;
        case kNext365Days:
            lower = StoredDate(today);
            upper = StoredDate(today.addDays(365));
            break;
        case kBeforeToday:
            lower = QStringLiteral("19000101");
            upper = StoredDate(today.addDays(-1));
            break;
        default:
            break;
    }
    if (!lower.isEmpty()) {
        expression = QStringLiteral("(DATE >=\"") + lower + QStringLiteral("\" and DATE <=\"") +
                     upper + QStringLiteral("\")");
        joiner = QStringLiteral(".and.");
    }

    if (!state.FilterIncludeDone) {
        expression += joiner + QStringLiteral("(.not.DONE)");
        joiner = QStringLiteral(".and.");
    }

    if (!TrimBlanks(state.FilterKeys).isEmpty()) {
        QStringList pieces;
        SplitText(state.FilterKeys, QStringLiteral(","), pieces);
        QStringList terms;
        for (const QString& piece : pieces)
            terms << QStringLiteral("\"") + KeyOfPiece(piece) + QStringLiteral("\"$UPPER(KEYS)");
        expression +=
            joiner + QStringLiteral("(") + terms.join(QStringLiteral(".or.")) + QStringLiteral(")");
    }
    return expression;
}

}  // namespace store
