// The filter dialog on its own: layout and texts, the state it shows and
// gives back, its answers by button, key and accelerator, and key words the
// task file cannot hold.

#include "filter/TFilterForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/BoxScript.h"
#include "support/QtPrinting.h"
#include "support/WidgetInput.h"
#include "ui/RadioGroup.h"

namespace {

// Tests TFilterForm, the dialog that shows and returns a store::FilterState made of a date range
// index, an include-done flag and the key words text. ShowState loads a state into the controls,
// and ChosenState reads back what the controls hold; the tests compare states with ==. Run queues
// a zero-delay timer on the form that activates the window and waits for it, because Alt
// accelerators only reach an active window. It then runs `steps` and rejects the dialog if it is
// still open, so exec() always returns how the dialog closed. Message boxes the dialog asks for
// are collected in boxes_.asked.
class FilterFormTest : public ::testing::Test {
  protected:
    // Runs `steps` on the shown dialog (active, so that its accelerators
    // work) and returns how it closed; it is cancelled if still open.
    static int Run(TFilterForm& form, const std::function<void()>& steps) {
        QTimer::singleShot(0, &form, [&] {
            form.activateWindow();
            (void)QTest::qWaitForWindowActive(&form);
            steps();
            if (form.isVisible()) form.reject();
        });
        return form.exec();
    }

    BoxScript boxes_;
};

TEST_F(FilterFormTest, ShowsItsControlsWithTheirTextsWhereDesigned) {
    TFilterForm form;
    EXPECT_EQ(form.windowTitle(), "Task Filter");
    EXPECT_EQ(form.size(), QSize(400, 255));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.font().family(), "Arial");
    EXPECT_EQ(form.font().pixelSize(), 11);

    struct Control {
        QWidget* control;
        QString text;
        QRect geometry;
    };
    const Control controls[] = {
        {form.DateFilter, "&Date Filter", {19, 23, 111, 150}},
        {form.KeysBox, "&Keys Filter (contains any of the following keys)", {140, 23, 249, 69}},
        {form.KeyWords, "", {6, 23, 238, 21}},
        {form.Label3, "(separate keys with commas)", {10, 44, 144, 14}},
        {form.IncludeDone, "&Include tasks marked Done", {143, 120, 155, 17}},
        {form.OKButton, "OK", {18, 208, 54, 33}},
        {form.HelpButton, "Help", {84, 208, 56, 33}},
        {form.MouseHelpButton, "", {146, 208, 32, 33}},
        {form.ResetButton, "&Reset", {212, 207, 89, 33}},
        {form.CancelButton, "Cancel", {326, 207, 66, 33}},
    };
    for (const Control& c : controls) {
        const QString name = c.control->objectName();
        EXPECT_EQ(c.control->geometry(), c.geometry) << name.toStdString();
        // Most controls expose their caption through the "text" property. A QGroupBox uses title
        // instead, so its title is read.
        QString text = c.control->property("text").toString();
        if (auto* box = qobject_cast<QGroupBox*>(c.control)) text = box->title();
        EXPECT_EQ(text, c.text) << name.toStdString();
    }
    EXPECT_EQ(form.DateFilter->Items(),
              QStringList({"All Dates", "Today ", "Tomorrow", "Next 7 Days", "Next 30 Days",
                           "Next 365 Days", "Before Today"}));
    EXPECT_EQ(form.KeyWords->parentWidget(), form.KeysBox);
    EXPECT_EQ(form.Label3->parentWidget(), form.KeysBox);
    EXPECT_EQ(form.KeyWords->maxLength(), 32767);  // QLineEdit's own limit, nothing narrower

    EXPECT_TRUE(form.OKButton->isDefault());
    // Help takes no Tab focus, so it is missing from the tab order checked below.
    EXPECT_FALSE(form.HelpButton->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(form.MouseHelpButton->focusPolicy(), Qt::NoFocus);
    for (QPushButton* button : {form.OKButton, form.HelpButton, form.MouseHelpButton,
                                form.ResetButton, form.CancelButton})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();

    // Tab order: the chosen date range, the key words, the tick, OK, Reset,
    // Cancel and round again.
    form.ShowState({store::kNext7Days, true, {}});
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The date range group's tab stop is its chosen item, so the walk starts on the Next 7 Days
    // button.
    form.DateFilter->Item(store::kNext7Days)->setFocus();
    QStringList order;
    // Seven presses record six distinct stops and then the return to the first one.
    for (int i = 0; i < 7; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        order << (focus == form.DateFilter->Item(store::kNext7Days) ? "DateFilter"
                                                                    : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"DateFilter", "KeyWords", "IncludeDone", "OKButton",
                                  "ResetButton", "CancelButton", "DateFilter"}));
}

TEST_F(FilterFormTest, ShowsTheStateItIsGivenAndGivesBackWhatTheControlsHold) {
    // Padded keys and bare commas come back exactly as given, so neither ShowState nor ChosenState
    // trims or splits the key words.
    const store::FilterState states[] = {
        {},
        {store::kToday, false, " home,  school "},
        {store::kBeforeToday, true, ",,"},
    };
    for (const store::FilterState& state : states) {
        TFilterForm form;
        form.ShowState(state);
        EXPECT_EQ(form.DateFilter->ItemIndex(), state.FilterDateIndex);
        EXPECT_EQ(form.IncludeDone->isChecked(), state.FilterIncludeDone);
        EXPECT_EQ(form.KeyWords->text(), state.FilterKeys);
        EXPECT_TRUE(form.ChosenState() == state) << state.FilterKeys.toStdString();
    }
}

TEST_F(FilterFormTest, ClosesByButtonKeyAndAccelerator) {
    const store::FilterState changed{store::kTomorrow, false, " joe, "};
    struct Case {
        const char* what;
        std::function<void(TFilterForm&)> answer;
        int result;
        store::FilterState state;  // what the controls hold afterwards
    };
    // OK and Enter accept the edited state. Cancel and Esc reject it, but the controls still hold
    // the edits afterwards. Reset and Alt+R accept with the default state, and the dialog is
    // already closed once the Alt+R key click returns.
    const Case cases[] = {
        {"OK", [](TFilterForm& f) { f.OKButton->click(); }, QDialog::Accepted, changed},
        {"Enter in the key words",
         [](TFilterForm& f) {
             f.KeyWords->setFocus();
             QTest::keyClick(f.KeyWords, Qt::Key_Return);
         },
         QDialog::Accepted, changed},
        {"Cancel", [](TFilterForm& f) { f.CancelButton->click(); }, QDialog::Rejected, changed},
        {"Esc", [](TFilterForm& f) { QTest::keyClick(f.KeyWords, Qt::Key_Escape); },
         QDialog::Rejected, changed},
        {"Reset", [](TFilterForm& f) { f.ResetButton->click(); }, QDialog::Accepted, {}},
        {"Alt+R",
         [](TFilterForm& f) {
             QTest::keyClick(f.KeyWords, Qt::Key_R, Qt::AltModifier);
             EXPECT_FALSE(f.isVisible());
         },
         QDialog::Accepted,
         {}},
    };
    for (const Case& c : cases) {
        TFilterForm form;
        form.ShowState({store::kToday, true, "home"});
        const int result = Run(form, [&] {
            form.DateFilter->Item(store::kTomorrow)->click();
            form.IncludeDone->click();
            form.KeyWords->setText(" joe, ");
            c.answer(form);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(form.ChosenState() == c.state) << c.what;
    }
    // None of the ways of closing may raise a message box.
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(FilterFormTest, AcceleratorsReachTheirControls) {
    TFilterForm form;
    form.ShowState({store::kToday, true, {}});
    QStringList seen;
    Run(form, [&] {
        // The dialog opens on the chosen date range, the first of its tab order.
        EXPECT_EQ(QApplication::focusWidget(), form.DateFilter->Item(store::kToday));
        form.KeyWords->setFocus();
        // Alt+D lands on the chosen item, Today, and Down then moves the choice to Tomorrow.
        QTest::keyClick(&form, Qt::Key_D, Qt::AltModifier);
        seen << QApplication::focusWidget()->objectName();
        EXPECT_EQ(QApplication::focusWidget(), form.DateFilter->Item(store::kToday));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(form.DateFilter->ItemIndex(), store::kTomorrow);

        QTest::keyClick(&form, Qt::Key_K, Qt::AltModifier);
        seen << QApplication::focusWidget()->objectName();
        QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);
        EXPECT_FALSE(form.IncludeDone->isChecked());
    });
    EXPECT_EQ(seen.last(), "KeyWords");
}

TEST_F(FilterFormTest, KeysTypedWithoutPauseActInTheOrderTyped) {
    const store::FilterState shown{store::kToday, true, "work"};
    struct Case {
        const char* keys;
        std::vector<KeyStroke> typed;
        int result;
        store::FilterState state;  // what the controls hold afterwards
    };
    const Case cases[] = {
        {"Alt+I Enter",
         {{Qt::Key_I, Qt::AltModifier}, {Qt::Key_Return}},
         QDialog::Accepted,
         {store::kToday, false, "work"}},
        {"Alt+R Esc", {{Qt::Key_R, Qt::AltModifier}, {Qt::Key_Escape}}, QDialog::Accepted, {}},
        {"Alt+K J O E Enter",
         {{Qt::Key_K, Qt::AltModifier},
          {Qt::Key_End},
          {Qt::Key_Comma},
          {Qt::Key_J},
          {Qt::Key_O},
          {Qt::Key_E},
          {Qt::Key_Return}},
         QDialog::Accepted,
         {store::kToday, true, "work,joe"}},
        {"Alt+D Down Enter",
         {{Qt::Key_D, Qt::AltModifier}, {Qt::Key_Down}, {Qt::Key_Return}},
         QDialog::Accepted,
         {store::kTomorrow, true, "work"}},
        {"Alt+I Alt+I Esc",
         {{Qt::Key_I, Qt::AltModifier}, {Qt::Key_I, Qt::AltModifier}, {Qt::Key_Escape}},
         QDialog::Rejected,
         shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TFilterForm form;
        form.ShowState(shown);
        form.KeyWords->setFocus();
        // Read at once when the dialog closes, before any later timer runs.
        store::FilterState closedWith;
        // The state is captured when the dialog finishes, so that later queued keys or timers
        // cannot change what is compared.
        QObject::connect(&form, &QDialog::finished, [&] { closedWith = form.ChosenState(); });
        EXPECT_EQ(Run(form, [&] { TypeWithoutPause(c.typed); }), c.result);
        EXPECT_TRUE(closedWith == c.state)
            << closedWith.FilterDateIndex << " " << closedWith.FilterIncludeDone << " "
            << closedWith.FilterKeys.toStdString();
    }
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(FilterFormTest, KeyWordsTheFileCannotHoldAreNamedAndKeptAsTyped) {
    struct Case {
        const char* keys;
        const char* named;  // "" when OK closes the dialog
    };
    // Accented Latin letters, the euro sign, curly quotes and dashes are all storable. Every other
    // character is named once, in the order it first appears, with spaces between them. That is
    // why "ΩΩ" gives a single Ω.
    const Case cases[] = {
        {"home, caf\u00e9, \u20ac, \u201cquoted\u201d \u2013 \u2014", ""},
        {"home,\u03a9mega", "\u03a9"},
        {"\u65e5\u672c, \u03a9\u03a9, \U0001F600", "\u65e5 \u672c \u03a9 \U0001F600"},
    };
    for (const Case& c : cases) {
        const QString keys = QString::fromUtf8(c.keys);
        boxes_.asked.clear();
        TFilterForm form;
        bool openAfterOk = false;
        const int result = Run(form, [&] {
            form.KeyWords->insert(keys);  // as typed or pasted
            form.OKButton->click();
            openAfterOk = form.isVisible();
        });
        if (*c.named == '\0') {
            EXPECT_EQ(result, QDialog::Accepted) << c.keys;
            EXPECT_TRUE(boxes_.asked.empty()) << c.keys;
            EXPECT_EQ(form.ChosenState().FilterKeys, keys);
            continue;
        }
        EXPECT_TRUE(openAfterOk) << c.keys;
        // After the message the dialog stays open, so Run's own reject produces the Rejected
        // result.
        EXPECT_EQ(result, QDialog::Rejected) << c.keys;
        EXPECT_EQ(form.KeyWords->text(), keys);
        ASSERT_EQ(boxes_.asked.size(), 1u) << c.keys;
        EXPECT_EQ(boxes_.asked[0].kind, MessageBoxRequest::Kind::Information);
        EXPECT_EQ(boxes_.asked[0].text,
                  "The task file cannot store some of the characters of the key words, so no "
                  "task can contain them:\n\n" +
                      QString::fromUtf8(c.named) + "\n\nPlease replace them and press OK again.");
    }
}

}  // namespace
