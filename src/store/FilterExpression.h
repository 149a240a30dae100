#pragma once
// The engine filter expression for a filter state: a pure function of the
// state and today's date.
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

#include "store/FilterState.h"

// A FilterDateIndex outside kAllDates..kBeforeToday adds no date part.
QString BuildFilterExpression(const FilterState& state, const QDate& today);
