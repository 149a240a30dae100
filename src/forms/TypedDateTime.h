#pragma once
// Dates and times as the user types them (the task editor's boxes, the
// command line's --date and --time): how such a text is read, and what the
// user is told when it cannot be.

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

#include "forms/DateTimeForms.h"

namespace forms {

// The letters a to z made capitals, then the whole text parsed in `user`'s
// forms (ParseDateText, ParseTimeText). Empty for a text that does not parse,
// the empty text included.
std::optional<QDate> ParseTypedDate(const QString& text, const FormatSettings& user,
                                    const QDate& today);
std::optional<QTime> ParseTypedTime(const QString& text, const FormatSettings& user);

// What the user is told of a date or time that does not parse: the form to
// use, then `lineBreak` and an example in that form (`today`, or the time of
// day `now`).
//   "Please use the date format " + ShortDatePattern + lineBreak + "   Example: " + today
//   "Invalid time. Please use your Windows Time format" + lineBreak + "   Example: " + now
QString BadDateMessage(const FormatSettings& user, const QDate& today, QStringView lineBreak);
QString BadTimeMessage(const FormatSettings& user, const QTime& now, QStringView lineBreak);

}  // namespace forms
