#include "print/ReportDateForms.h"

#include "edit/DateTimeForms.h"

ReportDateForms::ReportDateForms(const QDate& today) : today_(today) {
    forms::UseFixedFormats();
}

QString ReportDateForms::DateCell(const QString& storedDate) const {
    const QString internal = forms::InternalDateText(storedDate);
    if (!forms::IsValidDateText(internal, today_)) return QString();
    const std::optional<QDate> date = forms::ParseDateText(internal, today_);
    if (!date) return QString();
    return forms::FormatDateTimeText(QStringLiteral("dd mmm, yyyy (ddd)"), *date);
}

QString ReportDateForms::TimeCell(const QString& storedTime) const {
    if (!forms::IsValidTimeText(storedTime)) return QString();
    const std::optional<QTime> time = forms::ParseTimeText(storedTime);
    if (!time) return QString();
    return forms::FormatDateTimeText(QStringLiteral("hh:nn am/pm"), *time);
}

QString ReportDateForms::TodayText() const {
    return forms::FormatDateTimeText(QStringLiteral("ddddd"), today_);
}
