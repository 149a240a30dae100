#pragma once
// The filter state of the main window: which tasks the list shows. It lives
// for the run and is never saved; the filter dialog edits it, and
// BuildFilterExpression (FilterExpression.h) turns it into the engine's filter.

#include <QString>

namespace store {

// Date ranges of the filter, by `FilterDateIndex`: the rows of the filter
// dialog's "Date Filter" choice, in order.
enum FilterDateRange {
    kAllDates = 0,
    kToday = 1,
    kTomorrow = 2,
    kNext7Days = 3,
    kNext30Days = 4,
    kNext365Days = 5,
    kBeforeToday = 6,
};

struct FilterState {
    // Row of the date range, kAllDates to kBeforeToday.
    int FilterDateIndex = kAllDates;
    // False hides tasks marked done.
    bool FilterIncludeDone = true;
    // Key words as typed, commas between them, not trimmed.
    QString FilterKeys;

    bool operator==(const FilterState&) const = default;
};

}  // namespace store
