/*
 * Paints a frameless button by hand: a one-pixel shade panel appears while the button is hovered
 * or sunken, the picture is scaled to 16 pixels at the screen's ratio, and the caption follows
 * with its mnemonic underlined. enterEvent and leaveEvent keep hovered_, which paintEvent reads;
 * WA_Hover makes Qt deliver those events.
 */
#include "ui/FlatPictureButton.h"

#include <qdrawutil.h>

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "ui/AcceleratorClick.h"

namespace {
constexpr int kMargin = 5;  // left edge to picture, when the caption leaves room
constexpr int kMinMargin = 2;
constexpr int kSpacing = 4;     // picture to caption
constexpr int kPressShift = 1;  // content moves down-right while pressed
constexpr int kPictureSize = 16;
}  // namespace

FlatPictureButton::FlatPictureButton(const QString& caption, const QIcon& picture, QWidget* parent)
    : QAbstractButton(parent), picture_(picture) {
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    ClickAtOnceOnAccelerator(this);
}

QChar FlatPictureButton::AcceleratorLetter() const {
    const QString caption = text();
    // The loop stops one short of the end, so a trailing '&' names no letter. For "&&Save &As",
    // the "&&" is skipped and 'A' is returned.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i;  // "&&" is a literal ampersand
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return {};
}

QSize FlatPictureButton::sizeHint() const {
    return {69, 32};
}

void FlatPictureButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatPictureButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A checked button draws sunken like a pressed one, so a checkable button shows its state.
    const bool sunken = isDown() || isChecked();
    if (sunken || (hovered_ && isEnabled()))
        qDrawShadePanel(&painter, rect(), palette(), sunken, 1);

    const int shift = sunken ? kPressShift : 0;
    // The same shift on all four edges moves the rectangle one pixel down and right without
    // resizing it.
    QRect content = rect().adjusted(shift, shift, shift, shift);
    if (!picture_.isNull()) {
        const QPixmap shown = picture_.pixmap(QSize(kPictureSize, kPictureSize), devicePixelRatio(),
                                              isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // Dividing by the pixmap's ratio gives the size in device-independent pixels: at a ratio
        // of 2, a 32-pixel pixmap gives 16.
        const int pictureWidth = qRound(shown.width() / shown.devicePixelRatio());
        const int pictureHeight = qRound(shown.height() / shown.devicePixelRatio());
        const int captionWidth =
            fontMetrics().horizontalAdvance(QString(text()).remove(QLatin1Char('&')));
        // Width 69, picture 16, spacing 4 and caption 30 leave a spare of 19, so the left margin
        // is 9 clamped to 5. A 50-pixel caption leaves -1, so the margin is 0 clamped to 2.
        const int spare = width() - pictureWidth - kSpacing - captionWidth;
        const int left = text().isEmpty() ? (width() - pictureWidth) / 2
                                          : std::clamp(spare / 2, kMinMargin, kMargin);
        // The vertical centring uses the full height, and content.top() adds only the press shift.
        painter.drawPixmap(content.left() + left, content.top() + (height() - pictureHeight) / 2,
                           shown);
        content.setLeft(content.left() + left + pictureWidth + kSpacing);
    } else {
        // Without a picture the caption starts kMargin from the left edge.
        content.setLeft(content.left() + kMargin);
    }
    if (!text().isEmpty()) {
        style()->drawItemText(&painter, content,
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(),
                              isEnabled(), text(), QPalette::ButtonText);
    }
}
