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
//
// The selection this expresses, record by record: every present part holds.
// The stored DATE text lies within the bounds, compared character by
// character (a blank DATE sorts below every digit, so undated tasks pass no
// range); DONE is false; at least one key occurs in KEYS, the letters a to z
// compared without regard to case (a key matches inside longer words).
//
// Keys: every comma piece of FilterKeys, blanks trimmed, a to z made capitals,
// double quotes removed. The engine's $ finds the empty text in nothing, so
// the term of an empty key ("home,,work", "home,", ",") matches no task; the
// other terms still do. A text of blanks alone gives no key part. Removing
// the double quote is what keeps every key one text literal: with it gone,
// no key can close its literal early, and nothing in it is read as an
// operator, a field or a parenthesis. The engine takes expressions of any
// length, so any number of keys of any length make one expression.
//
// REQUIRES for a match: every character of FilterKeys fits the task file's
// code page (UnstorableCharacters in DbfText.h is empty); the filter dialog
// refuses other key words.

#include <QDate>
#include <QString>

#include "store/FilterState.h"

namespace store {

// A FilterDateIndex outside kAllDates..kBeforeToday adds no date part.
QString BuildFilterExpression(const FilterState& state, const QDate& today);

}  // namespace store
