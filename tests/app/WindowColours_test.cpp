// Every window of the program reads at 4.5:1 or better (WCAG contrast)
// whatever palette the desktop hands to Qt: its own light one, a dark one and
// a white-on-black high-contrast one. Each window is drawn twice, as it is
// and with every text colour made see-through; what differs is what was
// drawn in a text colour (text, marks, carets), and each such mark is
// measured against the very pixels it was drawn over.

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ProgramWindows.h"
#include "help/PopupHelp.h"
#include "help/PopupHelpWindow.h"
#include "help/WhatsThisMenu.h"
#include "support/ModalDriver.h"
#include "ui/FlatPictureButton.h"
#include "ui/MessageBoxes.h"

namespace {

constexpr double kLeastContrast = 4.5;

double Luminance(QRgb pixel) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) +
           0.0722 * channel(qBlue(pixel));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The palettes a desktop may hand to Qt.
struct DesktopPalette {
    const char* name;
    QPalette palette;
};

QPalette Uniform(const QColor& background, const QColor& text, const QColor& highlight,
                 const QColor& highlightedText) {
    QPalette palette;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
              QPalette::ToolTipBase})
            palette.setColor(group, role, background);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText,
              QPalette::ToolTipText, QPalette::PlaceholderText, QPalette::Link,
              QPalette::LinkVisited, QPalette::Light, QPalette::Midlight})
            palette.setColor(group, role, text);
        for (const QPalette::ColorRole role : {QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            palette.setColor(group, role, text.darker(150));
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
    }
    return palette;
}

std::vector<DesktopPalette> DesktopPalettes() {
    return {
        {"the desktop's light palette", QApplication::palette()},
        {"a dark palette", Uniform(QColor(53, 53, 53), QColor(240, 240, 240), QColor(42, 130, 218),
                                   QColor(255, 255, 255))},
        {"a white-on-black palette", Uniform(Qt::black, Qt::white, Qt::cyan, Qt::black)},
    };
}

// Everything a widget draws in one of these roles is text or a mark the user
// must read.
const QPalette::ColorRole kTextRoles[] = {
    QPalette::WindowText, QPalette::Text,        QPalette::ButtonText,
    QPalette::BrightText, QPalette::ToolTipText, QPalette::PlaceholderText,
    QPalette::Link,       QPalette::LinkVisited, QPalette::HighlightedText,
};

QList<QWidget*> WidgetsOf(QWidget* window) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    return widgets;
}

// Text without smoothing: every pixel of a glyph is in the text's colour.
void DrawTextUnsmoothed(QWidget* window) {
    for (QWidget* widget : WidgetsOf(window)) {
        QFont font = widget->font();
        font.setStyleStrategy(QFont::NoAntialias);
        widget->setFont(font);
    }
}

// Every colour of text of the enabled controls see-through; what a disabled
// control shows is left as it is (it is not read, and stays out of the
// measure). A rich text page (the help's) keeps colours of its own, links
// say, so its text goes altogether.
void HideText(QWidget* window) {
    for (QWidget* widget : WidgetsOf(window)) {
        QPalette palette = widget->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role : kTextRoles)
                palette.setColor(group, role, Qt::transparent);
        widget->setPalette(palette);
        if (auto* page = qobject_cast<QTextEdit*>(widget)) page->document()->clear();
    }
}

QImage Picture(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Each mark drawn in a text colour (ink pixels within two pixels of each
// other, a word or a line) whose strongest pixel reads under the least
// contrast against what lies under it; with the count of marks found.
struct Reading {
    int marks = 0;
    QStringList faint;
};

Reading Read(const QImage& shown, const QImage& withoutText, QWidget* window) {
    Reading reading;
    const int w = shown.width();
    const int h = shown.height();
    std::vector<char> ink(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * w + x] = shown.pixel(x, y) != withoutText.pixel(x, y);
    std::vector<char> seen(ink.size(), 0);
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            const size_t start = size_t(y0) * w + x0;
            if (!ink[start] || seen[start]) continue;
            double best = 0;
            QRgb bestInk = 0;
            QRgb bestUnder = 0;
            QRect extent(x0, y0, 1, 1);
            std::vector<QPoint> todo{{x0, y0}};
            seen[start] = 1;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                extent |= QRect(p, QSize(1, 1));
                const double contrast = Contrast(shown.pixel(p), withoutText.pixel(p));
                if (contrast > best) {
                    best = contrast;
                    bestInk = shown.pixel(p);
                    bestUnder = withoutText.pixel(p);
                }
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int x = p.x() + dx;
                        const int y = p.y() + dy;
                        if (x < 0 || y < 0 || x >= w || y >= h) continue;
                        const size_t at = size_t(y) * w + x;
                        if (ink[at] && !seen[at]) {
                            seen[at] = 1;
                            todo.push_back({x, y});
                        }
                    }
                }
            }
            ++reading.marks;
            if (best >= kLeastContrast) continue;
            QWidget* under = window->childAt(extent.center() / shown.devicePixelRatio());
            reading.faint << QStringLiteral("%1 at %2,%3 %4x%5: %6 on %7, %8:1")
                                 .arg(under ? under->metaObject()->className() +
                                                  QStringLiteral(" ") + under->objectName()
                                            : QStringLiteral("the window"))
                                 .arg(extent.x())
                                 .arg(extent.y())
                                 .arg(extent.width())
                                 .arg(extent.height())
                                 .arg(QColor(bestInk).name(), QColor(bestUnder).name())
                                 .arg(best, 0, 'f', 1);
        }
    }
    return reading;
}

// Reads `window` as it is shown: its text drawn unsmoothed, then without.
Reading ReadWindow(QWidget* window) {
    DrawTextUnsmoothed(window);
    const QImage shown = Picture(window);
    HideText(window);
    return Read(shown, Picture(window), window);
}

class WindowColoursTest : public ProgramWindowsTest {
  protected:
    void SetUp() override {
        desktop_ = QApplication::palette();
        ProgramWindowsTest::SetUp();
    }
    void TearDown() override {
        help::PopupHelpWindow::Instance().close();
        ProgramWindowsTest::TearDown();
        QApplication::setPalette(desktop_);
    }

    // The main window again, and the help and popup windows, made under the
    // palette now in force.
    void RestartMainScreen() {
        window_.reset();
        main_.reset();
        delete &help::HelpWindow::Instance();
        delete &help::PopupHelpWindow::Instance();
        main_ = StartMainScreen(dir_.Dir());
        ASSERT_FALSE(main_->FirstActivation);
    }

    QPalette desktop_;
};

void ExpectReadable(const Reading& reading) {
    EXPECT_GT(reading.marks, 0) << "nothing to read";
    EXPECT_TRUE(reading.faint.isEmpty()) << reading.faint.join(u'\n').toStdString();
}

TEST_F(WindowColoursTest, EveryWindowReadsAtLeastAt4Point5To1UnderEveryDesktopPalette) {
    for (const DesktopPalette& desktop : DesktopPalettes()) {
        SCOPED_TRACE(desktop.name);
        QApplication::setPalette(desktop.palette);
        RestartMainScreen();
        for (const char* name : kProgramWindows) {
            SCOPED_TRACE(name);
            QWidget* window = Open(name);
            // The percentage half over the progress bar's fill.
            for (QProgressBar* bar : window->findChildren<QProgressBar*>()) bar->setValue(52);
            ExpectReadable(ReadWindow(window));
        }
        {
            SCOPED_TRACE("a message box");
            EXPECT_TRUE(InModalDialog<QMessageBox>(
                [] { InfoBox(QStringLiteral("The indexes will be rebuilt now.")); },
                [](QMessageBox& box) { ExpectReadable(ReadWindow(&box)); }));
        }
        {
            SCOPED_TRACE("a \"What's this?\" popup");
            RestartMainScreen();
            ASSERT_TRUE(help::PopupHelp::Of(main_.get())->ShowHelp(main_->Filterbutton));
            ExpectReadable(ReadWindow(&help::PopupHelpWindow::Instance()));
            help::PopupHelpWindow::Instance().close();
        }
        for (const char* name : {"File1", "WhatsThisMenu"}) {
            SCOPED_TRACE(name);
            RestartMainScreen();
            auto* menu = main_->findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr);
            menu->popup(main_->mapToGlobal(QPoint(20, 20)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            ExpectReadable(ReadWindow(menu));
            menu->close();
        }
    }
}

}  // namespace
