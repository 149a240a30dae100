/*
 * Shows one shared popup of help text. ShowText lays out the text, sizes the window for its
 * margins and a drop shadow, places it below the control within the screen, and shows it.
 * paintEvent draws the shadow, the coloured body, a black frame, the text and, when the entry has
 * a topic and the style a MoreText, that line in bold. Any key, any left click inside the body, a
 * press outside it, deactivation, or the application leaving the active state closes it. F1 or a
 * click on the MoreText line opens the topic first.
 */
#include "help/PopupHelpWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "help/HelpFiles.h"
#include "ui/DesignedColours.h"

namespace help {

namespace {

const QColor kShadowColor(64, 64, 64);
const QColor kFrameColor(Qt::black);

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

PopupHelpWindow& PopupHelpWindow::Instance() {
    static QPointer<PopupHelpWindow> popup;
    // The QPointer turns null after the delete at aboutToQuit, so a later call builds a fresh
    // window instead of returning a dangling one.
    if (!popup) {
        popup = new PopupHelpWindow;
        // The window has no parent; it goes when the program ends its loop.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, popup, [] { delete popup; });
    }
    return *popup;
}

PopupHelpWindow::PopupHelpWindow()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("PopupHelpWindow"));
    // Black text, drawn over the window's popup colour.
    KeepDesignedColours(this);
    // Closing the popup never counts toward quitting the program as a last closed window.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Switching to another application closes the popup.
                if (state != Qt::ApplicationActive) close();
            });
}

void PopupHelpWindow::ShowText(const QString& text, int topic, const Style& style,
                               const QRect& control) {
    text_ = text;
    topic_ = topic;
    style_ = style;
    textRect_ = QRect(QPoint(kSideMargin, kTopMargin), LayOutText(text, style));

    const QFontMetrics metrics(style.font);
    int width = textRect_.width();
    int bottom = textRect_.bottom() + 1;
    moreRect_ = QRect();
    // A topic of 0 means there is nothing to open, so no MoreText line is laid out and moreRect_
    // stays empty. Paint, F1 and clicks all test that.
    if (topic_ != 0 && !style.MoreText.isEmpty()) {
        const QFontMetrics bold(Bold(style.font));
        width = std::max(width, bold.horizontalAdvance(style.MoreText));
        // The MoreText line sits one blank line below the text, and the body widens to fit it in
        // bold when it is wider than the text.
        moreRect_ = QRect(kSideMargin, bottom + metrics.lineSpacing(), width, bold.height());
        bottom = moreRect_.bottom() + 1;
    }
    // This adds the side margins on both sides and the bottom margin under the last line or the
    // MoreText line. kTopMargin is already inside bottom, through textRect_.
    const QSize body(width + 2 * kSideMargin, bottom + kBottomMargin);
    const QSize size = body + QSize(kShadow, kShadow);

    setFont(style.font);
    resize(size);
    // The shadow is part of the window; the mask cuts away the corners that
    // the body and its shadow leave free, so nothing but the two is drawn.
    setMask(QRegion(QRect(QPoint(0, 0), body)) + QRegion(QRect(QPoint(kShadow, kShadow), body)));
    QScreen* screen = QGuiApplication::screenAt(control.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // screenAt returns null when the control's centre lies on no screen; the primary screen is
    // used then.
    move(Position(control, size, screen->geometry()));
    show();
    raise();
    update();
}

QSize PopupHelpWindow::LayOutText(const QString& text, const Style& style) {
    // A line break is CR LF, or a CR or LF alone; the layout breaks lines at
    // line separators only.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // After these steps "\r\n", a lone "\r" and a lone "\n" each become exactly one line
    // separator, so "\r\n" is never counted twice.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    layout_.setText(shown);
    layout_.setFont(style.font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setTextOption(option);
    qreal width = 0;
    qreal height = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        // Every line wraps at MaxWidth pixels. The width returned is that of the widest line as
        // drawn, so a short text gives a popup narrower than MaxWidth.
        line.setLineWidth(style.MaxWidth);
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, height));
        width = std::max(width, line.naturalTextWidth());
        height += line.height();
    }
    layout_.endLayout();
    // Sizes are rounded up, so fractional glyph widths never clip the last pixel.
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// Lists each laid-out line without its trailing separator, together with its rectangle in window
// coordinates, matching where paintEvent draws it.
std::vector<PopupHelpWindow::Line> PopupHelpWindow::Lines() const {
    std::vector<Line> lines;
    const QString& shown = layout_.text();
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        QString characters = shown.mid(line.textStart(), line.textLength());
        if (characters.endsWith(QChar::LineSeparator)) characters.chop(1);
        lines.push_back({characters, line.naturalTextRect().translated(textRect_.topLeft())});
    }
    return lines;
}

QPoint PopupHelpWindow::Position(const QRect& control, const QSize& size, const QRect& screen) {
    // This centres the popup horizontally on the control's left edge. For a screen spanning x
    // 0..1919, a control at x 1800 and a popup 320 wide: left is 1640, and 1640 + 320 = 1960 >
    // 1920, so left becomes 1920 - kInsideScreenEdge - 320. Only the right and bottom edges get
    // the kInsideScreenEdge gap, and the top is never pushed down.
    int left = control.left() - size.width() / 2;
    int top = control.top() + kBelowControlTop;
    if (left < screen.left()) left = screen.left();
    if (left + size.width() > screen.right() + 1)
        left = screen.right() + 1 - kInsideScreenEdge - size.width();
    if (top + size.height() > screen.bottom() + 1)
        top = screen.bottom() + 1 - kInsideScreenEdge - size.height();
    return {left, top};
}

QRect PopupHelpWindow::Body() const {
    // The body is the window without the kShadow strip on the right and at the bottom.
    return rect().adjusted(0, 0, -kShadow, -kShadow);
}

bool PopupHelpWindow::event(QEvent* event) {
    // Losing activation, such as after a click into another window, closes the popup.
    if (event->type() == QEvent::WindowDeactivate) close();
    return QWidget::event(event);
}

void PopupHelpWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect body = Body();
    painter.fillRect(body.translated(kShadow, kShadow), kShadowColor);
    painter.fillRect(body, style_.Color);
    painter.setPen(kFrameColor);
    // The frame is shrunk by one pixel so its right and bottom edges fall inside the body rather
    // than on the shadow.
    painter.drawRect(body.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    layout_.draw(&painter, textRect_.topLeft());
    if (!moreRect_.isEmpty()) {
        painter.setFont(Bold(style_.font));
        painter.drawText(moreRect_, Qt::AlignRight | Qt::AlignTop, style_.MoreText);
    }
}

void PopupHelpWindow::keyPressEvent(QKeyEvent* event) {
    // Every key closes the popup. F1 also opens the topic, but only when the MoreText line is
    // shown.
    if (event->key() == Qt::Key_F1 && !moreRect_.isEmpty()) OpenTopic();
    close();
}

void PopupHelpWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!Body().contains(at)) {
        // A click elsewhere takes the activation away from the popup.
        close();
        return;
    }
    // A non-left button inside the body leaves the popup open.
    if (event->button() != Qt::LeftButton) return;
    if (!moreRect_.isEmpty() && moreRect_.contains(at)) OpenTopic();
    close();
}

void PopupHelpWindow::OpenTopic() {
    ShowApplicationHelpTopic(topic_);
}

}  // namespace help
