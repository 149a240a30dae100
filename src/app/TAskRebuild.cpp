/*
 * Builds the Rebuild Indexes question as a fixed-size dialog whose label and three buttons come
 * from the kControls table, then binds each named control, wires Help to the command's help topic
 * and attaches the popup help and its "What's this?" menu.
 */
#include "app/TAskRebuild.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "help/HelpFiles.h"
#include "help/HelpTopics.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpTexts.h"
#include "help/WhatsThisMenu.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"

namespace {

const char* const kCaption = "Rebuild Indexes";
const char* const kQuestion = "Rebuild Indexes now?";
const char* const kOkText = "OK";
const char* const kHelpText = "Help";
const char* const kCancelText = "Cancel";

using K = ControlKind;
// clang-format off
const ControlRow kControls[] = {
    {K::Label, "Label1", kQuestion, 24, 23, 207, 21, "", kNoFlags, {kArial, 16, FontStyle::Bold}},
    {K::Button, "OKButton", kOkText, 21, 138, 54, 33, "", kDefault | kClosesOk, {}, pictures::Ok},
    {K::Button, "HelpButton", kHelpText, 87, 138, 56, 33, "", kNoTabStop, {}, pictures::Help},
    {K::Button, "CancelButton", kCancelText, 202, 138, 66, 33, "", kClosesCancel, {}, pictures::Cancel},
};
// clang-format on

}  // namespace

TAskRebuild::TAskRebuild(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, kCaption, QSize(283, 193));
    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, Label1);
    BIND_CONTROL(controls, OKButton);
    BIND_CONTROL(controls, HelpButton);
    BIND_CONTROL(controls, CancelButton);

    // Unlike OK and Cancel, Help carries no closing flag in kControls, so its click is answered
    // here instead.
    connect(HelpButton, &QPushButton::clicked, this, &TAskRebuild::HelpButtonClick);
    PopupHelp1 = new help::PopupHelp(this, help::AskRebuildHelp());
    // The menu is built on PopupHelp1, so the popup help must be created first.
    WhatsThisMenu = new help::WhatsThisMenu(PopupHelp1);
    OKButton->setFocus();
}

void TAskRebuild::HelpButtonClick() {
    // Shows the topic without closing the dialog, so the question stays open for an answer.
    help::ShowApplicationHelpTopic(help::kRebuildIndexesTopic);
}
