#pragma once
// A titled box of radio buttons of which at most one is chosen, like the
// classic radio group control: the items are texts in one column that fills
// the box evenly below its title, and the chosen item is the group's value.
//
// Keyboard: the group is one tab stop, the chosen item (the first item while
// none is chosen); the arrow keys choose the previous or next item, wrapping
// round; an accelerator in the title (&) moves the focus to the chosen item.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT

  public:
    explicit RadioGroup(const QString& title, QWidget* parent = nullptr);

    // Replaces the items by `items`, in order; none is chosen afterwards.
    void SetItems(const QStringList& items);
    QStringList Items() const;

    // The chosen item, -1 when none is.
    int ItemIndex() const;
    // Chooses item `index`; an index outside the items chooses none.
    void SetItemIndex(int index);

    // The radio button of item `index`. REQUIRES: 0 <= index < Items().size().
    QRadioButton* Item(int index) const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ArrangeItems();
    // The item that takes Tab: the chosen one, or the first while none is.
    int TabStop() const;
    void UpdateTabStop();

    QButtonGroup* group_;
    QList<QRadioButton*> items_;
};
