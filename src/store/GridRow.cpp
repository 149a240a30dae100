#include "store/GridRow.h"

namespace store {

const QString& GridRow::Text(GridColumn column) const {
    switch (column) {
        case GridColumn::Date:
            return showDate;
        case GridColumn::Time:
            return showTime;
        case GridColumn::Task:
            return showDesc;
        case GridColumn::Done:
            return isDone;
        case GridColumn::Keys:
            break;
    }
    return keys;
}

GridRow TodoTableCalcFields(const Task& task, const forms::FormatSettings& fixed,
                            const QDate& today) {
    GridRow row;
    // A text is a date exactly when its parse succeeds (IsValidDateText).
    if (auto date = forms::ParseDateText(forms::InternalDateText(task.date), fixed, today)) {
        row.showDate = forms::FormatDateTimeText(QStringLiteral("d mmm, yy"), *date, fixed);
    }
    if (auto time = forms::ParseTimeText(task.time, fixed)) {
        row.showTime = forms::FormatDateTimeText(QStringLiteral(" hh:mmam/pm"), *time, fixed);
    }
    row.showDesc = QLatin1Char(' ') + task.descript;
    row.isDone = task.done ? QStringLiteral("Y") : QStringLiteral("N");
    row.keys = task.keys;
    return row;
}

}  // namespace store
