/*
 * A modal dialog for choosing a date. Controls are built from kControls, a MonthCalendar is added
 * in code and the buttons are wired to its ShiftYear, ShiftMonth and SetSelectedDate. The heading
 * label is refreshed on each changed signal and gives the same long-form text a screen reader
 * hears. PickDate runs the dialog and returns the chosen date, or nullopt when it is not accepted.
 */
#include "edit/TDateSelector.h"

#include <QLabel>
#include <QPushButton>
#include <QTime>

#include "edit/MonthCalendar.h"
#include "forms/DateTimeForms.h"
#include "forms/Today.h"
#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/Placement.h"

namespace {

const char* const kCaption = "Select a Date";
const char* const kTodayText = "Today";
const char* const kOkText = "OK";
const char* const kHelpText = "Help";
const char* const kCancelText = "Cancel";
// The heading's pattern: the user's long date form.
const char* const kHeadingPattern = "dddddd";

constexpr QSize kClientSize(308, 222);
// This place has the same size as MonthCalendar::sizeHint.
constexpr QRect kCalendarPlace(32, 20, 253, 111);

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::Label, "DateLabel", "", 0, 3, 266, 17, "", kCentred, {kArial, 13, FontStyle::Bold}},
    // The calendar (tab 0) is made in code and goes before PrevYear.
    {K::Button, "PrevYear", "", 33, 134, 26, 27, "", kNoFlags, {}, pictures::PrevYear},
    {K::Button, "PrevMonth", "", 90, 134, 26, 27, "", kNoFlags, {}, pictures::PrevMonth},
    {K::Button, "CurrentDate", kTodayText, 139, 134, 40, 27},
    {K::Button, "NextMonth", "", 203, 134, 26, 27, "", kNoFlags, {}, pictures::NextMonth},
    {K::Button, "NextYear", "", 260, 134, 26, 27, "", kNoFlags, {}, pictures::NextYear},
    {K::Button, "OKButton", kOkText, 35, 185, 54, 33, "", kDefault | kClosesOk},
    {K::Button, "HelpButton", kHelpText, 101, 185, 56, 33, "", kNoTabStop, {}, pictures::Help},
    {K::Button, "MouseHelpButton", "", 162, 185, 32, 33, "", kNoTabStop, {}, pictures::MouseHelp},
    {K::Button, "CancelButton", kCancelText, 220, 185, 66, 33, "", kClosesCancel},
};
// clang-format on

// The heading is always the user's long form, whichever format set is
// active; a screen reader says the calendar's date the same way.
QString HeadingText(const QDate& date) {
    return forms::FormatDateTimeText(QString::fromLatin1(kHeadingPattern), date,
                                     forms::UserFormats());
}

}  // namespace

TDateSelector::TDateSelector(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DateSelector"));
    SetUpFixedDialog(this, kCaption, kClientSize);
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, DateLabel);
    BIND_CONTROL(controls, PrevYear);
    BIND_CONTROL(controls, PrevMonth);
    BIND_CONTROL(controls, CurrentDate);
    BIND_CONTROL(controls, NextMonth);
    BIND_CONTROL(controls, NextYear);
    BIND_CONTROL(controls, OKButton);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, MouseHelpButton);
    BIND_CONTROL(controls, CancelButton);

    // The calendar is made after the table's controls, so its tab position is set explicitly
    // below.
    Calendar = new MonthCalendar(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGeometry(kCalendarPlace);
    // 0 makes Sunday the first column.
    Calendar->SetStartOfWeek(0);
    // A list that is not exactly seven names is ignored by SetShortDayNames, leaving the system
    // locale's names.
    Calendar->SetShortDayNames(forms::UserFormats().ShortDayNames);
    // The screen reader's value text comes from the same function as the heading, so the two
    // always match.
    Calendar->SetLongDateForm([](const QDate& date) { return HeadingText(date); });
    // The heading above the calendar says the chosen date: a screen reader
    // names the calendar by it.
    DateLabel->setBuddy(Calendar);
    // The tab chain starts at the calendar and follows the buttons in table order, which puts the
    // calendar first.
    QWidget* previous = Calendar;
    for (QWidget* next : {static_cast<QWidget*>(PrevYear), static_cast<QWidget*>(PrevMonth),
                          static_cast<QWidget*>(CurrentDate), static_cast<QWidget*>(NextMonth),
                          static_cast<QWidget*>(NextYear), static_cast<QWidget*>(OKButton),
                          static_cast<QWidget*>(HelpButton), static_cast<QWidget*>(MouseHelpButton),
                          static_cast<QWidget*>(CancelButton)}) {
        setTabOrder(previous, next);
        previous = next;
    }

    // Pointer help must leave the focus where it was.
    MouseHelpButton->setFocusPolicy(Qt::NoFocus);

    // Connected after the calendar has taken today's date, which is why FormCreate fills the
    // heading directly.
    connect(Calendar, &MonthCalendar::changed, this, &TDateSelector::CalendarChange);
    connect(PrevYear, &QPushButton::clicked, this, &TDateSelector::PrevYearClick);
    connect(PrevMonth, &QPushButton::clicked, this, &TDateSelector::PrevMonthClick);
    connect(CurrentDate, &QPushButton::clicked, this, &TDateSelector::CurrentDateClick);
    connect(NextMonth, &QPushButton::clicked, this, &TDateSelector::NextMonthClick);
    connect(NextYear, &QPushButton::clicked, this, &TDateSelector::NextYearClick);
    connect(HelpButton, &QPushButton::clicked, this, &TDateSelector::HelpButtonClick);
    connect(MouseHelpButton, &QPushButton::clicked, this, &TDateSelector::MouseHelpButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::DateSelectorHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
    FormCreate();
    // The focus is set last, when every control exists, so that focusInEvent announces the
    // selected day.
    Calendar->setFocus();
}

std::optional<QDate> TDateSelector::PickDate(const QDateTime& start) {
    TDateSelector selector;
    CentreOverMain(&selector);
    // An invalid start is ignored, leaving today. A valid one emits changed and so rewrites the
    // heading before the dialog is shown.
    selector.Calendar->SetSelectedDate(start);
    if (selector.exec() != QDialog::Accepted) return std::nullopt;
    // Only the date part is returned. The time held by the calendar is dropped.
    return selector.Calendar->SelectedDate().date();
}

void TDateSelector::FormCreate() {
    // The first heading text must be set by hand, because the calendar emitted no changed after
    // being connected.
    CalendarChange();
}

void TDateSelector::CalendarChange() {
    DateLabel->setText(HeadingText(Calendar->SelectedDate().date()));
}

void TDateSelector::PrevYearClick() {
    // From 29 February this moves to the 28th and emits changed twice, so the heading is updated
    // twice.
    Calendar->ShiftYear(-1);
}

void TDateSelector::PrevMonthClick() {
    Calendar->ShiftMonth(-1);
}

void TDateSelector::CurrentDateClick() {
    // Unlike the day buttons and keys, this keeps the current time of day in the selected value,
    // though PickDate returns only the date.
    Calendar->SetSelectedDate(forms::Now());
}

void TDateSelector::NextMonthClick() {
    // The day is clamped: 31 January goes to the last day of February.
    Calendar->ShiftMonth(+1);
}

void TDateSelector::NextYearClick() {
    Calendar->ShiftYear(+1);
}

void TDateSelector::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kDateSelectorTopic);
}

void TDateSelector::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}
