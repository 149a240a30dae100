#include "forms/Today.h"

#include <utility>

namespace forms {
namespace {

TodaySource& Source() {
    static TodaySource source;
    return source;
}

}  // namespace

QDate Today() {
    const TodaySource& source = Source();
    return source ? source() : QDate::currentDate();
}

TodaySource SetTodaySource(TodaySource source) {
    TodaySource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}

}  // namespace forms
