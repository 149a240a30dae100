#pragma once
// The small window that shows a control's popup text. One popup window
// serves the whole application; it is created the first time a text is shown
// and reused.
//
// It has no border, stays on top, casts a drop shadow and is drawn in the
// window's popup colour and font: the text word-wrapped to at most MaxWidth
// pixels (a word wider than that is broken), 8 pixels from the sides and 4
// from the top. The text is laid out once and the popup takes the size of
// that layout, so all of it is drawn, blanks and breaks as given. Under a text that has a
// help topic a last line shows the MoreText link, right-aligned in bold; a
// click on it or F1 opens that topic of the application's help file.
//
// It closes at the next key press, at a left click on it (other buttons are
// ignored), at a click elsewhere and when the application loses activation.

#include <QColor>
#include <QFont>
#include <QTextLayout>
#include <QWidget>
#include <vector>

namespace help {

class PopupHelpWindow : public QWidget {
    Q_OBJECT

  public:
    struct Style {
        QColor Color;
        int MaxWidth = 300;
        QFont font;
        QString MoreText;
    };

    static constexpr int kSideMargin = 8;
    static constexpr int kTopMargin = 4;
    static constexpr int kBottomMargin = 4;
    static constexpr int kShadow = 4;  // drop shadow, right and bottom
    static constexpr int kBelowControlTop = 8;
    static constexpr int kInsideScreenEdge = 10;

    // The one popup window, created on first use.
    static PopupHelpWindow& Instance();

    // Shows `text` (line breaks CR LF) for a control whose rectangle on the
    // screen is `control`; `topic` 0 shows no MoreText line.
    void ShowText(const QString& text, int topic, const Style& style, const QRect& control);

    // Top left corner of a popup of `size` for a control at `control`: its top
    // 8 pixels below the control's top, centred on the control's left edge,
    // then moved onto `screen`: to its left edge, or 10 pixels inside its right
    // or bottom edge.
    static QPoint Position(const QRect& control, const QSize& size, const QRect& screen);

    // What is shown: the text as given, its topic, and where the text is drawn.
    const QString& Text() const { return text_; }
    int Topic() const { return topic_; }
    QRect TextRect() const { return textRect_; }
    const Style& CurrentStyle() const { return style_; }

    // One line of the text as it is drawn: its characters (without the line
    // break that ends it) and its place in the popup.
    struct Line {
        QString text;
        QRectF rect;
    };
    // The text's lines, top to bottom. The popup is sized from these very
    // lines, so each lies inside TextRect().
    std::vector<Line> Lines() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    PopupHelpWindow();
    // Wraps `text` into layout_ in the style's font and width; the size its
    // lines take.
    QSize LayOutText(const QString& text, const Style& style);
    QRect Body() const;
    void OpenTopic();

    QString text_;
    QTextLayout layout_;  // the text wrapped into lines; sizes and draws the popup
    int topic_ = 0;
    Style style_;
    QRect textRect_;
    QRect moreRect_;  // the MoreText line; empty when there is none
};

}  // namespace help
