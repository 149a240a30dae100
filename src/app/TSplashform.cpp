#include "app/TSplashform.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/ButtonPictures.h"

namespace {

const char* const kTitle = "Errandor";
const char* const kVersion = "Version 1.9h";
const char* const kPlatform = "32-bit version for Windows 95";
const char* const kNotice = "Freeware: copy it and share it freely.";

QFont ArialFont(int pixelSize, bool italic = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    return font;
}

QLabel* MakeLabel(const char* text, const QFont& font, int left, int top, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(font);
    label->adjustSize();
    label->move(left, top);
    return label;
}

}  // namespace

TSplashform::TSplashform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Splashform"));
    setFixedSize(334, 221);
    setFont(ArialFont(11));
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    silver.setColor(QPalette::WindowText, Qt::black);
    silver.setColor(QPalette::Button, QColor(192, 192, 192));
    silver.setColor(QPalette::ButtonText, Qt::black);
    setPalette(silver);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 334, 221);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);

    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    Label2 = MakeLabel(kTitle, titleFont, 99, 10, Panel1);
    // The title sits centred on the window.
    Label2->move((width() - Label2->width()) / 2, 10);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label4 = MakeLabel(kVersion, ArialFont(13), 131, 76, Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label32 = MakeLabel(kPlatform, ArialFont(13, true), 73, 102, Panel1);
    Label32->setObjectName(QStringLiteral("Label32"));
    Label32->hide();
    Label1 = MakeLabel(kNotice, ArialFont(13), 45, 126, Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));

    Okbutton = new QPushButton(QIcon(pictures::Ok()), QStringLiteral("OK"), Panel1);
    Okbutton->setObjectName(QStringLiteral("Okbutton"));
    Okbutton->setGeometry(228, 167, 85, 33);
    Okbutton->setDefault(true);
    Okbutton->setAutoDefault(true);
    Okbutton->hide();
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
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2,
             area.top() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}
