#pragma once
// What the task grid shows of one task: the display fields computed from its
// stored texts, and its key words as stored. Pure: the format set and today's
// date are parameters, so a test needs no table.

#include <QDate>
#include <QString>
#include <cstdint>

#include "forms/DateTimeForms.h"
#include "store/GridColumn.h"
#include "store/Task.h"

namespace store {

struct GridRow {
    uint32_t recNo = 0;  // 0 for a row outside the list
    QString showDate;    // ShowDate
    QString showTime;    // ShowTime
    QString showDesc;    // ShowDesc
    QString isDone;      // IsDone
    QString keys;        // KEYS

    // The text of a grid column (GridColumn.h says which field it shows).
    const QString& Text(GridColumn column) const;
};

// The display fields of `task` (its note is not looked at), computed in
// `fixed`, the fixed format set (stored forms are read in it whatever set a
// dialog has active): ShowDate "d mmm, yy" with the set's short month name
// when DATE, rearranged as "mm/dd/yyyy", parses as a date, else empty;
// ShowTime " hh:mmam/pm" when TIME parses as a time, else empty; ShowDesc
// the description after one blank; IsDone "Y" or "N". The row's recNo is 0.
GridRow TodoTableCalcFields(const Task& task, const forms::FormatSettings& fixed,
                            const QDate& today);

}  // namespace store
