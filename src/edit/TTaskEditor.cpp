#include "edit/TTaskEditor.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include "edit/TDateSelector.h"
#include "forms/Today.h"
#include "forms/TypedDateTime.h"
#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "store/DbfText.h"
#include "store/StoredDateTime.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/MessageBoxes.h"
#include "ui/UnstorableBox.h"

namespace {

// Texts shown by this window.
const char* const kCaption = "Task Editor";
const char* const kEditingTask = "Editing Task";
const char* const kAddingTask = "Adding Task";
const char* const kNewDescription = "{Task description}";
const char* const kDoneText = "Done?";
const char* const kKeyWordsText = "Key words";
const char* const kDateEditText = "Date (blank for none)";
const char* const kTimeEditText = "Time (blank for none)";
const char* const kNotesText = "Notes";
const char* const kTimeFormatDesign = "(e.g. 4:40pm)";
const char* const kOkText = "OK";
const char* const kHelpText = "Help";
const char* const kCancelText = "Cancel";
const char* const kDateFormatStart = "(use: ";
const char* const kTimeFormatStart = "(eg: ";
const char* const kHintEnd = ")";
// The two box messages (forms/TypedDateTime.h): a carriage return alone ends
// their first line.
const char16_t* const kBoxLineBreak = u"\r";
const char* const kNoteUnreadable =
    "The note of this task could not be read, so the editor shows none. The stored note is "
    "kept unless you type a new one.\n\n";
const char* const kNoteUnreadableHint = "This note could not be read: ";
const char* const kUnstorableStart =
    "The task file cannot store some of the characters you typed:\n\n";
const char* const kDescriptionName = "Description";
const char* const kKeyWordsName = "Key words";
const char* const kNotesName = "Notes";

// Patterns of the boxes (the user's short forms).
const char* const kShortDatePattern = "ddddd";
const char* const kShortTimePattern = "t";

constexpr QSize kClientSize(373, 345);
constexpr int kDescriptionWidth = 50;
// The date hint's red, dark enough to read at 4.5:1 on the dialog's face.
const QColor kRed(192, 0, 0);

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::Label, "TaskLabel", "", 14, 9, 0, 0, "", kSizeToText | kCaptionsNext},
    {K::Edit, "Task", "", 14, 30, 258, 21},
    {K::CheckBox, "IsDone", kDoneText, 296, 29, 52, 17},
    {K::Label, "KeyWordsLabel", kKeyWordsText, 15, 71, 0, 0, "", kSizeToText | kCaptionsNext},
    {K::Edit, "KeyWords", "", 13, 90, 333, 21},
    {K::Label, "DateEditLabel", kDateEditText, 14, 133, 0, 0, "", kSizeToText | kCaptionsNext},
    {K::Edit, "DateEdit", "", 14, 149, 66, 21},
    {K::Button, "CalendarButton", "", 93, 148, 24, 24, "", kNoFlags, {}, pictures::Calendar},
    {K::Label, "DateFormat", "", 15, 176, 0, 0, "", kSizeToText},
    {K::Label, "TimeEditLabel", kTimeEditText, 246, 132, 0, 0, "", kSizeToText | kCaptionsNext},
    {K::Edit, "TimeEdit", "", 277, 151, 71, 21},
    {K::Label, "TimeFormat", kTimeFormatDesign, 276, 174, 0, 0, "", kSizeToText},
    {K::Label, "NotesLabel", kNotesText, 14, 203, 0, 0, "", kSizeToText | kCaptionsNext},
    {K::Memo, "Notes", "", 14, 219, 334, 60},
    {K::Button, "OKButton", kOkText, 14, 295, 66, 33, "", kDefault},
    {K::Button, "HelpButton", kHelpText, 119, 295, 78, 33, "", kNoFlags, {}, pictures::Help},
    {K::Button, "MouseHelpButton", "", 204, 296, 32, 33, "", kNoFlags, {}, pictures::MouseHelp},
    {K::Button, "CancelButton", kCancelText, 279, 294, 72, 33, "", kClosesCancel, {}, pictures::Cancel},
};
// clang-format on

QString Format(const char* pattern, const forms::DateTimeValue& value,
               const forms::FormatSettings& formats) {
    return forms::FormatDateTimeText(QString::fromLatin1(pattern), value, formats);
}

}  // namespace

void PadNoteText(QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return;
    QStringList lines = text.split(u'\n');
    const bool finalBreak = text.endsWith(u'\n');
    if (finalBreak) lines.removeLast();
    const qsizetype length = text.size() + text.count(u'\n');  // a break is CR LF
    if (lines.isEmpty() || length % 4 != 0) return;
    lines.last() += u' ';
    memo->setPlainText(lines.join(u'\n') + (finalBreak ? QStringLiteral("\n") : QString()));
}

TTaskEditor::TTaskEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TaskEditor"));
    SetUpFixedDialog(this, kCaption, kClientSize);
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, TaskLabel);
    BIND_CONTROL(controls, KeyWordsLabel);
    BIND_CONTROL(controls, DateEditLabel);
    BIND_CONTROL(controls, TimeEditLabel);
    BIND_CONTROL(controls, NotesLabel);
    BIND_CONTROL(controls, DateFormat);
    BIND_CONTROL(controls, TimeFormat);
    BIND_CONTROL(controls, Task);
    BIND_CONTROL(controls, IsDone);
    BIND_CONTROL(controls, KeyWords);
    BIND_CONTROL(controls, DateEdit);
    BIND_CONTROL(controls, CalendarButton);
    BIND_CONTROL(controls, TimeEdit);
    BIND_CONTROL(controls, Notes);
    BIND_CONTROL(controls, OKButton);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, MouseHelpButton);
    BIND_CONTROL(controls, CancelButton);

    Task->setMaxLength(kDescriptionWidth);
    QPalette red = DateFormat->palette();
    red.setColor(QPalette::WindowText, kRed);
    DateFormat->setPalette(red);
    // The buttons are reached by Tab but a click leaves the focus where it
    // is, so clicking OK, Cancel or the calendar is not leaving a box; pointer
    // help never takes the focus.
    for (QPushButton* button : {CalendarButton, OKButton, HelpButton, CancelButton})
        button->setFocusPolicy(Qt::TabFocus);
    MouseHelpButton->setFocusPolicy(Qt::NoFocus);

    DateEdit->installEventFilter(this);
    TimeEdit->installEventFilter(this);
    connect(CalendarButton, &QPushButton::clicked, this, &TTaskEditor::CalendarButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TTaskEditor::OKButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TTaskEditor::HelpButtonClick);
    connect(MouseHelpButton, &QPushButton::clicked, this, &TTaskEditor::MouseHelpButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::TaskEditorHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
    FormCreate();
}

TTaskEditor::~TTaskEditor() = default;

void TTaskEditor::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void TTaskEditor::FormCreate() {
    SetLabelText(DateFormat, QString::fromUtf8(kDateFormatStart) +
                                 forms::ActiveFormats().ShortDatePattern +
                                 QString::fromUtf8(kHintEnd));
}

void TTaskEditor::FillForEdit(const store::Task& task, const QString& noteProblem) {
    shownDate_ = {};
    shownTime_ = {};
    SetLabelText(TaskLabel, QString::fromUtf8(kEditingTask));
    IsDone->setChecked(task.done);
    Task->setText(task.descript);
    KeyWords->setText(task.keys);
    // Line breaks come as CR LF pairs (read as one '\n'); a lone CR or LF
    // is a line break too.
    QString note = task.note;
    note.replace(u'\r', u'\n');
    Notes->setPlainText(note);

    DateEdit->clear();
    if (const auto date = store::StoredDateValue(task.date)) ShowDate(*date);
    TimeEdit->clear();
    if (const auto time = store::StoredTimeValue(task.time)) ShowTime(*time);

    Notes->setPlaceholderText(
        noteProblem.isEmpty() ? QString() : QString::fromUtf8(kNoteUnreadableHint) + noteProblem);
    if (!noteProblem.isEmpty()) InfoBox(QString::fromUtf8(kNoteUnreadable) + noteProblem);
}

void TTaskEditor::FillForAdd() {
    shownDate_ = {};
    shownTime_ = {};
    SetLabelText(TaskLabel, QString::fromUtf8(kAddingTask));
    IsDone->setChecked(false);
    Task->setText(QString::fromUtf8(kNewDescription));
    Notes->clear();
    Notes->setPlaceholderText(QString());
    KeyWords->clear();
    DateEdit->clear();
    TimeEdit->clear();
}

store::Task TTaskEditor::EditedTask() {
    PadNoteText(Notes);
    store::Task task;
    task.descript = Task->text();
    task.keys = KeyWords->text();
    task.note = Notes->toPlainText();
    task.done = IsDone->isChecked();
    if (const auto date = DateInBox()) task.date = store::StoredDateText(*date);
    if (const auto time = TimeInBox()) task.time = store::StoredTimeText(*time);
    return task;
}

std::optional<QDate> TTaskEditor::DateInBox() const {
    const QString text = DateEdit->text();
    if (text.isEmpty()) return std::nullopt;
    if (text == shownDate_.text) return shownDate_.value;
    return forms::ParseTypedDate(text, forms::UserFormats(), forms::Today());
}

std::optional<QTime> TTaskEditor::TimeInBox() const {
    const QString text = TimeEdit->text();
    if (text.isEmpty()) return std::nullopt;
    if (text == shownTime_.text) return shownTime_.value;
    return forms::ParseTypedTime(text, forms::UserFormats());
}

void TTaskEditor::ShowDate(const QDate& date) {
    shownDate_ = {Format(kShortDatePattern, date, forms::UserFormats()), date};
    DateEdit->setText(shownDate_.text);
}

void TTaskEditor::ShowTime(const QTime& time) {
    shownTime_ = {Format(kShortTimePattern, time, forms::UserFormats()), time};
    TimeEdit->setText(shownTime_.text);
}

void TTaskEditor::showEvent(QShowEvent* event) {
    if (!userFormats_) userFormats_.emplace();
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TTaskEditor::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) userFormats_.reset();
}

void TTaskEditor::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TTaskEditor::FormShow() {
    Task->setFocus();
    Task->selectAll();
}

void TTaskEditor::FormActivate() {
    const forms::FormatSettings& user = forms::UserFormats();
    SetLabelText(DateFormat, QString::fromUtf8(kDateFormatStart) + user.ShortDatePattern +
                                 QString::fromUtf8(kHintEnd));
    SetLabelText(TimeFormat, QString::fromUtf8(kTimeFormatStart) +
                                 Format(kShortTimePattern, forms::TimeOfDay(), user) +
                                 QString::fromUtf8(kHintEnd));
}

// Leaving the date or time box checks it, once the focus has settled where
// the user sent it. The focus leaving with the whole window (a message box,
// the date selector) is not leaving the box.
bool TTaskEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == DateEdit || watched == TimeEdit)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const bool date = watched == DateEdit;
            QTimer::singleShot(0, this, [this, date] {
                if (!isVisible()) return;
                if (date) {
                    DateEditExit();
                } else {
                    TimeEditExit();
                }
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTaskEditor::DateEditExit() {
    if (DateEdit->text().isEmpty()) return;
    if (const auto date = DateInBox()) {
        ShowDate(*date);
        return;
    }
    InfoBox(forms::BadDateMessage(forms::UserFormats(), forms::Today(), kBoxLineBreak));
    DateEdit->clear();
    DateEdit->setFocus();
    InputValid = false;
}

void TTaskEditor::TimeEditExit() {
    if (TimeEdit->text().isEmpty()) return;
    if (const auto time = TimeInBox()) {
        ShowTime(*time);
        return;
    }
    InfoBox(forms::BadTimeMessage(forms::UserFormats(), forms::TimeOfDay(), kBoxLineBreak));
    TimeEdit->clear();
    TimeEdit->setFocus();
    InputValid = false;
}

void TTaskEditor::CalendarButtonClick() {
    QDateTime start = forms::Now();
    if (const auto date = DateInBox()) start = QDateTime(*date, QTime(0, 0));
    if (const auto picked = TDateSelector::PickDate(start)) ShowDate(*picked);
}

void TTaskEditor::OKButtonClick() {
    InputValid = true;
    DateEditExit();
    TimeEditExit();
    if (InputValid && TextsCanBeStored()) accept();
}

bool TTaskEditor::TextsCanBeStored() {
    return !RefuseUnstorable(
        QString::fromUtf8(kUnstorableStart),
        {{kDescriptionName, store::UnstorableCharacters(Task->text()), Task},
         {kKeyWordsName, store::UnstorableCharacters(KeyWords->text()), KeyWords},
         {kNotesName, store::UnstorableCharacters(Notes->toPlainText()), Notes}});
}

void TTaskEditor::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kTaskEditorTopic);
}

void TTaskEditor::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}
