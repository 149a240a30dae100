#pragma once
// The engine filter expression for the main window's filter state: a pure
// function of the state and today's date (QtCore only, no widgets).
//
// Parts, each present only when it narrows the list, joined by ".and." in the
// order date, done, keys:
//   (DATE >="<lower>" and DATE <="<upper>")      bounds "yyyymmdd", inclusive
//   (.not.DONE)                                  when done tasks are hidden
//   ("KEY1"$UPPER(KEYS).or."KEY2"$UPPER(KEYS))   one term per comma piece
// The initial state (all dates, done shown, no keys) gives the empty text,
// which removes any filter.

#include <QDate>
#include <QString>

// Date ranges of the filter, by `FilterDateIndex`.
enum FilterDateRange {
    kAllDates = 0,
    kToday = 1,
    kTomorrow = 2,
    kNext7Days = 3,
    kNext30Days = 4,
    kNext365Days = 5,
    kBeforeToday = 6,
};

// REQUIRES: 0 <= dateIndex <= 6 (any other value adds no date part).
QString BuildFilterExpression(int dateIndex, bool includeDone, const QString& keys,
                              const QDate& today);
