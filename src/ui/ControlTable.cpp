/*
 * Builds a window's controls from a table of rows: Create picks the widget for each row's kind,
 * and the constructor names it, gives it its font and place, sets its accessible name, links a
 * caption to the control after it, and records it by name. Rows name their parents, and a parent
 * must be found among earlier rows. Every fault in a table ends the program through Fail. All
 * check boxes share one proxy style, made on first use and owned by the application.
 */
#include "ui/ControlTable.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "ui/AcceleratorClick.h"
#include "ui/ButtonPictures.h"
#include "ui/DesignedColours.h"
#include "ui/RadioGroup.h"
#include "ui/WindowFrame.h"

namespace {

// Check boxes as designed: a 13-pixel box and 4 pixels before the text, so
// that the designed widths hold their texts (the style's own box and gap are
// wider).
class CheckBoxStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
                // Only these three metrics are changed; every other one comes from the underlying
                // style.
                return 13;
            case PM_CheckBoxLabelSpacing:
                return 4;
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QStyle* DesignedCheckBoxStyle() {
    // QPointer lets a style that has been destroyed along with the application be seen as null and
    // made anew, rather than being handed out as a dangling pointer.
    static QPointer<QStyle> style;
    if (!style) {
        style = new CheckBoxStyle;
        style->setParent(QCoreApplication::instance());  // goes with the application
    }
    return style;
}

QWidget* Create(const ControlRow& row, QWidget* parent) {
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            if (row.flags & kCentred) label->setAlignment(Qt::AlignCenter);
            return label;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, parent);
            if (row.picture) button->setIcon(pictures::Icon(row.picture));
            if (row.flags & kDefault) button->setDefault(true);
            // A button the keyboard never reaches does not take Enter either.
            if (row.flags & kNoTabStop) button->setAutoDefault(false);
            // The closing flags only take effect in a window that is a QDialog; in any other
            // window they connect nothing.
            if (auto* dialog = qobject_cast<QDialog*>(parent->window())) {
                if (row.flags & kClosesOk)
                    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
                if (row.flags & kClosesCancel)
                    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
            }
            return button;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            box->setStyle(DesignedCheckBoxStyle());
            return box;
        }
        case ControlKind::Edit:
            return new QLineEdit(text, parent);
        case ControlKind::Memo: {
            auto* memo = new QPlainTextEdit(text, parent);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // With the scroll bar always on, the text width stays the same as lines are added, and
            // Tab moves the focus on instead of typing a tab.
            memo->setTabChangesFocus(true);
            return memo;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::Panel: {
            auto* panel = new QFrame(parent);
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return panel;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            // With the range 0 to 100, the "%p%" format shows the value itself as a percentage.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(true);
            bar->setFormat(QStringLiteral("%p%"));
            bar->setAlignment(Qt::AlignCenter);
            QPalette colours = bar->palette();
            colours.setColor(QPalette::Base, Qt::white);
            colours.setColor(QPalette::Text, Qt::black);
            colours.setColor(QPalette::WindowText, Qt::black);
            // The percentage stays black where the fill lies under it too, so
            // the fill is a light blue it reads on.
            colours.setColor(QPalette::Highlight, QColor(48, 140, 198));
            colours.setColor(QPalette::HighlightedText, Qt::black);
            bar->setPalette(colours);
            return bar;
        }
        case ControlKind::RadioGroup:
            return new RadioGroup(text, parent);
        case ControlKind::ScrollBox: {
            auto* box = new QScrollArea(parent);
            box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            // The scroll box never takes the focus itself, so Tab goes straight to the controls
            // inside it.
            box->setFocusPolicy(Qt::NoFocus);
            return box;
        }
        case ControlKind::SpeedButton: {
            auto* button = new QToolButton(parent);
            if (row.picture) button->setIcon(pictures::Icon(row.picture));
            // The text is set only when there is one, so a picture-only button shows just its
            // icon.
            if (!text.isEmpty()) button->setText(text);
            button->setFocusPolicy(Qt::NoFocus);
            return button;
        }
    }
    return nullptr;
}

}  // namespace

ControlTable::ControlTable(QWidget* window, std::span<const ControlRow> rows) {
    // A label flagged kCaptionsNext is held here until the next row's control is created and
    // becomes its buddy.
    QLabel* caption = nullptr;  // waits for the control of the next row
    for (const ControlRow& row : rows) {
        // Names must be unique because Find and the buddy and parent lookups go by name.
        if (controls_.contains(QString::fromUtf8(row.name))) Fail(row.name, "is named twice");
        // An empty parent name means the window itself; any other name must belong to an earlier
        // row.
        QWidget* parent = *row.parent ? Find(row.parent) : window;
        QWidget* control = Create(row, parent);
        control->setObjectName(QString::fromUtf8(row.name));
        if (row.font.face)
            control->setFont(DesignFont(row.font.face, row.font.pixelHeight, row.font.style));
        // Tab skips the control but a mouse click still focuses it. This runs after Create, so it
        // also replaces the NoFocus given to speed buttons and scroll boxes.
        if (row.flags & kNoTabStop) control->setFocusPolicy(Qt::ClickFocus);
        if (row.flags & kSizeToText) {
            // The size comes from the control's size hint, so the row's width and height are
            // ignored and only x and y are used.
            control->adjustSize();
            control->move(row.x, row.y);
        } else {
            control->setGeometry(row.x, row.y, row.width, row.height);
        }
        if (row.flags & kHidden) control->hide();
        // Every kind of button, whether a push button, check box, radio button or tool button, is
        // clicked at once when its accelerator is pressed.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            ClickAtOnceOnAccelerator(button);
        // A picture-only control needs words for screen readers, so a picture with no meaning in
        // the table is fatal.
        if (row.picture && !*row.text) {
            const QString meaning = pictures::Meaning(row.picture);
            if (meaning.isEmpty()) Fail(row.name, "shows a picture that means nothing");
            control->setAccessibleName(meaning);
        }
        if (caption) {
            // A screen reader finds a caption only among its control's siblings.
            if (caption->parentWidget() != parent) Fail(row.name, "is not beside its caption");
            // The buddy also makes the label's accelerator move the focus to this control.
            caption->setBuddy(control);
            caption = nullptr;
        }
        if (row.flags & kCaptionsNext) {
            caption = qobject_cast<QLabel*>(control);
            if (!caption) Fail(row.name, "is a caption but not a label");
        }
        controls_.insert(control->objectName(), control);
    }
    // A caption flag on the last row leaves a label with nothing to caption.
    if (caption) Fail(qPrintable(caption->objectName()), "captions no control");
}

QWidget* ControlTable::Find(const char* name) const {
    QWidget* control = controls_.value(QString::fromUtf8(name));
    // A name that has not been seen yet is fatal, which is why parents must come before their
    // children.
    if (!control) Fail(name, "is not in the table");
    return control;
}

void ControlTable::Fail(const char* name, const char* fault) {
    // qFatal ends the program, so a faulty table never produces a half-built window.
    qFatal("Control table: %s %s", name, fault);
}

void SetUpFixedDialog(QDialog* dialog, const char* caption, QSize clientSize) {
    // Only a title bar is requested, with no close, minimise or maximise buttons;
    // AskForTitleBarWithoutButtons then carries this through at the frame.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setWindowTitle(QString::fromUtf8(caption));
    dialog->setFont(WindowFont());
    KeepDesignedColours(dialog);
    // The window is fixed at the designed client size, so it cannot be resized.
    dialog->setFixedSize(clientSize);
    AskForTitleBarWithoutButtons(dialog);
}
