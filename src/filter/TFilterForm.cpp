#include "filter/TFilterForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "store/DbfText.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/RadioGroup.h"
#include "ui/UnstorableBox.h"

namespace {

const char* const kCaption = "Task Filter";
const char* const kDateFilterText = "&Date Filter";
// In FilterDateIndex order; "Today " ends in a blank.
const char* const kDateRanges[] = {"All Dates",    "Today ",        "Tomorrow",    "Next 7 Days",
                                   "Next 30 Days", "Next 365 Days", "Before Today"};
const char* const kKeysBoxText = "&Keys Filter (contains any of the following keys)";
const char* const kLabel3Text = "(separate keys with commas)";
const char* const kIncludeDoneText = "&Include tasks marked Done";
const char* const kOkText = "OK";
const char* const kHelpText = "Help";
const char* const kResetText = "&Reset";
const char* const kCancelText = "Cancel";
const char* const kUnstorableStart =
    "The task file cannot store some of the characters of the key words, so no task "
    "can contain them:\n\n";

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::RadioGroup, "DateFilter", kDateFilterText, 19, 23, 111, 150},
    {K::GroupBox, "KeysBox", kKeysBoxText, 140, 23, 249, 69},
    {K::Edit, "KeyWords", "", 6, 23, 238, 21, "KeysBox"},
    {K::Label, "Label3", kLabel3Text, 10, 44, 144, 14, "KeysBox"},
    {K::CheckBox, "IncludeDone", kIncludeDoneText, 143, 120, 155, 17},
    {K::Button, "OKButton", kOkText, 18, 208, 54, 33, "", kDefault, {}, pictures::Ok},
    {K::Button, "HelpButton", kHelpText, 84, 208, 56, 33, "", kNoTabStop, {}, pictures::Help},
    {K::Button, "MouseHelpButton", "", 146, 208, 32, 33, "", kNoTabStop, {}, pictures::MouseHelp},
    {K::Button, "ResetButton", kResetText, 212, 207, 89, 33, "", kNoFlags, {}, pictures::Reset},
    {K::Button, "CancelButton", kCancelText, 326, 207, 66, 33, "", kClosesCancel, {}, pictures::Cancel},
};
// clang-format on

}  // namespace

TFilterForm::TFilterForm(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, kCaption, QSize(400, 255));
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, DateFilter);
    BIND_CONTROL(controls, KeysBox);
    BIND_CONTROL(controls, KeyWords);
    BIND_CONTROL(controls, Label3);
    BIND_CONTROL(controls, IncludeDone);
    BIND_CONTROL(controls, OKButton);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, MouseHelpButton);
    BIND_CONTROL(controls, ResetButton);
    BIND_CONTROL(controls, CancelButton);

    QStringList ranges;
    for (const char* range : kDateRanges) ranges << QString::fromUtf8(range);
    DateFilter->SetItems(ranges);
    MouseHelpButton->setFocusPolicy(Qt::NoFocus);

    connect(OKButton, &QPushButton::clicked, this, &TFilterForm::OKButtonClick);
    connect(ResetButton, &QPushButton::clicked, this, &TFilterForm::ResetButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TFilterForm::HelpButtonClick);
    connect(MouseHelpButton, &QPushButton::clicked, this, &TFilterForm::MouseHelpButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::FilterFormHelp());
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
}

void TFilterForm::ShowState(const store::FilterState& state) {
    IncludeDone->setChecked(state.FilterIncludeDone);
    DateFilter->SetItemIndex(state.FilterDateIndex);
    KeyWords->setText(state.FilterKeys);
}

store::FilterState TFilterForm::ChosenState() const {
    return {DateFilter->ItemIndex(), IncludeDone->isChecked(), KeyWords->text()};
}

void TFilterForm::OKButtonClick() {
    if (RefuseUnstorable(QString::fromUtf8(kUnstorableStart),
                         {{"", store::UnstorableCharacters(KeyWords->text()), KeyWords}}))
        return;
    accept();
}

void TFilterForm::ResetButtonClick() {
    DateFilter->SetItemIndex(store::kAllDates);
    IncludeDone->setChecked(true);
    KeyWords->clear();
    accept();
}

void TFilterForm::HelpButtonClick() {
    help::ShowApplicationHelpTopic(help::kFilterTopic);
}

void TFilterForm::MouseHelpButtonClick() {
    PopupHelp1->StartMouseHelp();
}
