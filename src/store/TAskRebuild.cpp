#include "store/TAskRebuild.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

namespace {

const char* const kCaption = "Rebuild Indexes";
const char* const kQuestion = "Rebuild Indexes now?";
const char* const kOkText = "OK";
const char* const kHelpText = "Help";
const char* const kCancelText = "Cancel";

}  // namespace

TAskRebuild::TAskRebuild(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(kCaption);
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(283, 193);

    Label1 = new QLabel(kQuestion, this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(24, 23, 207, 21);
    QFont labelFont("Arial");
    labelFont.setPixelSize(16);
    labelFont.setBold(true);
    Label1->setFont(labelFont);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(palette);

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), kOkText, this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(21, 138, 54, 33);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    HelpButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), kHelpText, this);
    HelpButton->setObjectName("HelpButton");
    HelpButton->setGeometry(87, 138, 56, 33);
    HelpButton->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    HelpButton->setAutoDefault(false);
    connect(HelpButton, &QPushButton::clicked, this, &TAskRebuild::HelpButtonClick);

    CancelButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), kCancelText, this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(202, 138, 66, 33);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    OKButton->setFocus();
}

void TAskRebuild::HelpButtonClick() {
    if (ShowHelpTopic) ShowHelpTopic(kHelpTopic);
}
