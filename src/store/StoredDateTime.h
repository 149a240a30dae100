#pragma once
// A task's date and time between their stored texts (Task.h: "yyyymmdd" and
// "hh:nn" on a 24-hour clock) and the values they stand for, in the fixed
// format set: read as the grid reads them, written as the editor writes them.

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace store {

// Empty for a blank text and for one that is not a date (a time).
std::optional<QDate> StoredDateValue(const QString& stored);
std::optional<QTime> StoredTimeValue(const QString& stored);

// "yyyymmdd" (four-digit year) and "hh:nn" (seconds dropped).
QString StoredDateText(const QDate& date);
QString StoredTimeText(const QTime& time);

}  // namespace store
