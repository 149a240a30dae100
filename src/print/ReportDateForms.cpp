/*
 * Converts stored dates and times to report text with the fixed format set, and reads short dates
 * against the given today.
 */
#include "print/ReportDateForms.h"

#include "forms/DateTimeForms.h"

namespace print {

// The report always renders in the fixed set: stored values convert the same
// way whatever the regional settings.
ReportDateForms::ReportDateForms(const QDate& today) : today_(today) {}

QString ReportDateForms::DateCell(const QString& storedDate) const {
    const forms::FormatSettings& fixed = forms::FixedFormats();
    // The stored form is first turned into internal date text and then parsed. A parse failure
    // gives an empty cell, not a partial text.
    const std::optional<QDate> date =
        forms::ParseDateText(forms::InternalDateText(storedDate), fixed, today_);
    return date ? forms::FormatDateTimeText(QStringLiteral("dd mmm, yyyy (ddd)"), *date, fixed)
                : QString();
}

QString ReportDateForms::TimeCell(const QString& storedTime) const {
    const forms::FormatSettings& fixed = forms::FixedFormats();
    const std::optional<QTime> time = forms::ParseTimeText(storedTime, fixed);
    // Times need no internal conversion and no year, so today_ is not passed.
    return time ? forms::FormatDateTimeText(QStringLiteral("hh:nn am/pm"), *time, fixed)
                : QString();
}

QString ReportDateForms::TodayText() const {
    return forms::FormatDateTimeText(QStringLiteral("ddddd"), today_, forms::FixedFormats());
}

}  // namespace print
