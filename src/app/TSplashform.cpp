/*
 * Shows an About box built from a control table as a frameless, always-on-top dialog over a silver
 * face. The constructor binds the controls and writes the version line from the program version
 * constant. It then centres the title horizontally and calls FormCreate, which reveals the
 * platform line. The OK button, hidden by the table, accepts the dialog once a caller shows it.
 * Each showEvent centres the whole window on its screen before the base show runs.
 */
#include "app/TSplashform.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "help/HelpKey.h"
#include "help/HelpTopics.h"
#include "store/ProgramVersion.h"
#include "ui/ButtonPictures.h"
#include "ui/ControlTable.h"
#include "ui/DesignedColours.h"

namespace {

// The window shows no title bar; a screen reader names the window by it.
const char* const kCaption = "About Errandor";
const char* const kTitle = "Errandor";
const char* const kVersionStart = "Version ";  // then the version number
const char* const kPlatform = "32-bit version for Windows 95";
const char* const kNotice = "Freeware: copy it and share it freely.";
const char* const kOkText = "OK";

using K = ControlKind;
constexpr ControlFont kTitleFont{kTimesNewRoman, 24, FontStyle::BoldItalic};
constexpr ControlFont kLineFont{kArial, 13};
// clang-format off
const ControlRow kControls[] = {
    {K::Panel, "Panel1", "", 0, 0, 334, 221},
    {K::Label, "Label2", kTitle, 99, 10, 0, 0, "Panel1", kSizeToText, kTitleFont},
    {K::Label, "Label4", "", 131, 76, 0, 0, "Panel1", kSizeToText, kLineFont},
    {K::Label, "Label32", kPlatform, 73, 102, 0, 0, "Panel1", kSizeToText | kHidden, {kArial, 13, FontStyle::Italic}},
    {K::Label, "Label1", kNotice, 45, 126, 0, 0, "Panel1", kSizeToText, kLineFont},
    {K::Button, "Okbutton", kOkText, 228, 167, 85, 33, "Panel1", kDefault | kHidden, {}, pictures::Ok},
};
// clang-format on

}  // namespace

TSplashform::TSplashform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Splashform"));
    setWindowTitle(QString::fromUtf8(kCaption));
    help::SetWindowHelpTopic(this, help::kMainWindowTopic);
    // The fixed size matches the Panel1 row in the table, so the panel fills the window exactly.
    setFixedSize(334, 221);
    setFont(WindowFont());
    KeepDesignedColours(this, WindowFace::Silver);

    const ControlTable controls(this, kControls);
    BIND_CONTROL(controls, Panel1);
    BIND_CONTROL(controls, Label2);
    BIND_CONTROL(controls, Label4);
    BIND_CONTROL(controls, Label32);
    BIND_CONTROL(controls, Label1);
    BIND_CONTROL(controls, Okbutton);

    // The label was sized to its empty table text, so adjustSize must follow setting the text, or
    // the version would be clipped.
    Label4->setText(QString::fromUtf8(kVersionStart) + QString::fromUtf8(store::kProgramVersion));
    Label4->adjustSize();
    Panel1->setLineWidth(2);
    // The title sits centred on the window.
    Label2->move((width() - Label2->width()) / 2, Label2->y());
    connect(Okbutton, &QPushButton::clicked, this, &TSplashform::OKbuttonClick);

    FormCreate();
}

void TSplashform::FormCreate() {
    Label32->show();
}

void TSplashform::OKbuttonClick() {
    accept();
}

void TSplashform::showEvent(QShowEvent* event) {
    // Falls back to the primary screen when the window has no screen yet; with no screen at all,
    // the position is left as it is.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // On a 1024 by 768 screen at the origin, the window goes to 345, 273, since the integer
        // division drops the half pixel.
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    // Moving before the base showEvent places the window before it appears.
    QDialog::showEvent(event);
}
