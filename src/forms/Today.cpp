/*
 * Keeps one installed date source and one time source in function-local statics. An empty source
 * falls back to the system clock, and each setter swaps in a new source and returns the old one.
 */
#include "forms/Today.h"

#include <utility>

namespace forms {
namespace {

TodaySource& DateSource() {
    static TodaySource source;
    return source;
}

TimeOfDaySource& TimeSource() {
    static TimeOfDaySource source;
    return source;
}

}  // namespace

QDate Today() {
    const TodaySource& source = DateSource();
    return source ? source() : QDate::currentDate();
}

QTime TimeOfDay() {
    const TimeOfDaySource& source = TimeSource();
    return source ? source() : QTime::currentTime();
}

QDateTime Now() {
    return QDateTime(Today(), TimeOfDay());
}

// Because std::exchange returns the replaced source, a test can restore the earlier state by
// passing that value back.
TodaySource SetTodaySource(TodaySource source) {
    return std::exchange(DateSource(), std::move(source));
}

TimeOfDaySource SetTimeOfDaySource(TimeOfDaySource source) {
    return std::exchange(TimeSource(), std::move(source));
}

}  // namespace forms
