#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "ui/AcceleratorClick.h"

namespace {

// Room between the frame and the items: above the first and below the last,
// and left of each.
constexpr int kItemMargin = 1;
constexpr int kItemIndent = 6;

}  // namespace

RadioGroup::RadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    connect(group_, &QButtonGroup::idToggled, this, [this] { UpdateTabStop(); });
}

void RadioGroup::SetItems(const QStringList& items) {
    qDeleteAll(items_);
    items_.clear();
    // New items come last in the window's tab order; they belong right after
    // the box. Qt orders only widgets that take the focus, which the box
    // itself does not, so it takes Tab while the items are put in place.
    const Qt::FocusPolicy ownPolicy = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget* previous = this;
    for (const QString& text : items) {
        auto* item = new QRadioButton(text, this);
        group_->addButton(item, static_cast<int>(items_.size()));
        item->installEventFilter(this);
        ClickAtOnceOnAccelerator(item);
        item->show();
        QWidget::setTabOrder(previous, item);
        previous = item;
        items_ << item;
    }
    setFocusPolicy(ownPolicy);
    ArrangeItems();
    UpdateTabStop();
}

QStringList RadioGroup::Items() const {
    QStringList texts;
    for (const QRadioButton* item : items_) texts << item->text();
    return texts;
}

int RadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < items_.size()) {
        items_[index]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: let go of it for a moment.
    if (QAbstractButton* chosen = group_->checkedButton()) {
        group_->setExclusive(false);
        chosen->setChecked(false);
        group_->setExclusive(true);
    }
    UpdateTabStop();
}

QRadioButton* RadioGroup::Item(int index) const {
    return items_.at(index);
}

// The only shortcut a group box holds is its title's accelerator. The box
// itself would send the focus to the item that last had it.
bool RadioGroup::event(QEvent* event) {
    if (event->type() != QEvent::Shortcut || items_.isEmpty()) return QGroupBox::event(event);
    items_[TabStop()]->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || items_.isEmpty())
        return QGroupBox::eventFilter(watched, event);
    int step = 0;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            step = 1;
            break;
        default:
            return QGroupBox::eventFilter(watched, event);
    }
    const int count = static_cast<int>(items_.size());
    const int from = static_cast<int>(items_.indexOf(watched));
    const int to = (from + step + count) % count;
    SetItemIndex(to);
    items_[to]->setFocus(Qt::TabFocusReason);
    return true;
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    ArrangeItems();
}

// The items share the height inside the frame equally; what the division
// leaves over is split above and below them. Where the frame and the title
// lie is the style's to say: some draw the title on the frame's top line,
// others above it.
void RadioGroup::ArrangeItems() {
    if (items_.isEmpty()) return;
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect inside =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const int count = static_cast<int>(items_.size());
    const int room = inside.height() - 2 * kItemMargin;
    const int itemHeight = room / count;
    const int top = inside.top() + kItemMargin + (room % count) / 2;
    const int left = inside.left() + kItemIndent;
    for (int i = 0; i < count; ++i)
        items_[i]->setGeometry(left, top + i * itemHeight, inside.right() - left, itemHeight);
}

int RadioGroup::TabStop() const {
    return ItemIndex() < 0 ? 0 : ItemIndex();
}

// The items other than the tab stop take the focus only when clicked.
void RadioGroup::UpdateTabStop() {
    const int stop = TabStop();
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}
