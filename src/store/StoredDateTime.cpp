#include "store/StoredDateTime.h"

#include "forms/DateTimeForms.h"
#include "forms/Today.h"

namespace store {

namespace {

const char* const kStoredDatePattern = "yyyymmdd";
const char* const kStoredTimePattern = "hh:nn";

}  // namespace

std::optional<QDate> StoredDateValue(const QString& stored) {
    // The internal text always carries a four-digit year: today does not
    // change what it reads.
    return forms::ParseDateText(forms::InternalDateText(stored), forms::FixedFormats(),
                                forms::Today());
}

std::optional<QTime> StoredTimeValue(const QString& stored) {
    return forms::ParseTimeText(stored, forms::FixedFormats());
}

QString StoredDateText(const QDate& date) {
    return forms::FormatDateTimeText(QString::fromLatin1(kStoredDatePattern), date,
                                     forms::FixedFormats());
}

QString StoredTimeText(const QTime& time) {
    return forms::FormatDateTimeText(QString::fromLatin1(kStoredTimePattern), time,
                                     forms::FixedFormats());
}

}  // namespace store
