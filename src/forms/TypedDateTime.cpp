/*
 * Reads typed dates and times by upper-casing their ASCII letters, then handing the text to the
 * shared parsers with the user's forms. Builds the messages for text that fails to parse, each
 * ending in an example rendered in those same forms.
 */
#include "forms/TypedDateTime.h"

namespace forms {

namespace {

const char* const kBadDate = "Please use the date format ";
const char* const kBadTime = "Invalid time. Please use your Windows Time format";
const char* const kExample = "   Example: ";
// The user's short time form.
const char* const kShortTimePattern = "t";

// Only a to z change, so accented and other letters keep their case; "3 pm" becomes "3 PM".
QString AsciiUpper(QString text) {
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

}  // namespace

std::optional<QDate> ParseTypedDate(const QString& text, const FormatSettings& user,
                                    const QDate& today) {
    return ParseDateText(AsciiUpper(text), user, today);
}

std::optional<QTime> ParseTypedTime(const QString& text, const FormatSettings& user) {
    return ParseTimeText(AsciiUpper(text), user);
}

// Shows the short date pattern itself as the hint, then today rendered with it; with "d/m/yyyy", 5
// March 2005 gives "5/3/2005".
QString BadDateMessage(const FormatSettings& user, const QDate& today, QStringView lineBreak) {
    return QString::fromUtf8(kBadDate) + user.ShortDatePattern + lineBreak.toString() +
           QString::fromUtf8(kExample) + FormatDateTimeText(user.ShortDatePattern, today, user);
}

// `now` converts to a DateTimeValue whose date is day zero, and the "t" pattern renders only the
// user's short time from it.
QString BadTimeMessage(const FormatSettings& user, const QTime& now, QStringView lineBreak) {
    return QString::fromUtf8(kBadTime) + lineBreak.toString() + QString::fromUtf8(kExample) +
           FormatDateTimeText(QString::fromLatin1(kShortTimePattern), now, user);
}

}  // namespace forms
