// The Filter command of the main window through the real dialog: the state it
// stores, the expression it installs and the tasks the list then shows, with
// today fixed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "MainScreenDriver.h"
#include "filter/TFilterForm.h"
#include "forms/Today.h"
#include "store/TodoApollo.h"
#include "store/TodoTable.h"
#include "support/BoxScript.h"
#include "support/ModalDriver.h"
#include "support/QtPrinting.h"
#include "support/TaskFiles.h"
#include "support/TempDir.h"
#include "ui/FlatPictureButton.h"
#include "ui/RadioGroup.h"

namespace {

// The fixed "today" for every test unless a test sets `today_` before `Start`. Each date bound in
// the expected expressions is counted from it; next 7 days, for example, gives 19980305 to
// 19980312.
const QDate kThursday5March1998(1998, 3, 5);

// Each test gets a temporary directory for the task file, a fixed date for "today", and `boxes_`,
// whose `asked` list the tests read to check which message boxes were asked for.
class FilterCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.IsValid());
        // The lambda reads `today_` through `this` on each call, so a test that changes `today_`
        // later moves "today" without installing a new source. The old source is kept so
        // `TearDown` can put it back.
        previousToday_ = forms::SetTodaySource([this] { return today_; });
    }
    void TearDown() override { forms::SetTodaySource(previousToday_); }

    // The window reads the task file when it starts, so the tasks and any change to `today_` must
    // come before this call.
    void Start(const std::vector<store::Task>& tasks) {
        ASSERT_TRUE(WriteTasks(dir_.Dir(), tasks));
        w_ = StartMainScreen(dir_.Dir());
        // `StartMainScreen` also returns when the window closes itself or the wait runs out, so
        // this check fails the test if the first activation never ended.
        ASSERT_FALSE(w_->FirstActivation);
    }

    // The descriptions of the listed tasks, as the grid shows them.
    QStringList Listed() const {
        QStringList tasks;
        for (int row = 0; row < RowCount(*w_); ++row)
            tasks << Cell(*w_, row, store::GridColumn::Task).trimmed();
        return tasks;
    }

    QString Installed() const { return store::TodoApollo(w_->Table()).DBFilter(); }

    // Clicks Filter and, in the dialog, sets the controls to `state` as a user
    // would, then runs `close` on it. False when no dialog opened.
    bool UseDialog(const store::FilterState& state,
                   const std::function<void(TFilterForm&)>& close) {
        // Returns false when clicking Filter opens no `TFilterForm`, so callers wrap this in
        // `ASSERT_TRUE`.
        return InModalDialog<TFilterForm>(
            [&] { w_->Filterbutton->click(); },
            [&](TFilterForm& form) {
                // Clicking the radio item, rather than checking it from code, makes the dialog
                // react as it would to a user.
                form.DateFilter->Item(state.FilterDateIndex)->click();
                // A click toggles the box, so it is clicked only when the box differs from the
                // wanted state.
                if (form.IncludeDone->isChecked() != state.FilterIncludeDone)
                    form.IncludeDone->click();
                form.KeyWords->setText(state.FilterKeys);
                close(form);
            });
    }

    // Applies `state` the way a user would: set the controls, then press OK.
    bool ApplyThroughDialog(const store::FilterState& state) {
        return UseDialog(state, [](TFilterForm& form) { form.OKButton->click(); });
    }

    // Holds the task file that `Start` writes and the main window loads.
    TempDir dir_;
    BoxScript boxes_;
    // Read by the today source installed in `SetUp`.
    QDate today_ = kThursday5March1998;
    forms::TodaySource previousToday_;
    // Null until `Start` runs, so the helpers that use it need `Start` first.
    std::unique_ptr<TMainScreen> w_;
};

// Tasks around Thursday 5 March 1998, in list order.
const std::vector<store::Task> kDatedTasks = {
    {.date = "", .descript = "Undated", .keys = "home"},
    {.date = "18991231", .descript = "Old"},
    {.date = "19000101", .descript = "Y1900"},
    {.date = "19980304", .descript = "Yesterday", .done = true},
    {.date = "19980305", .descript = "Today", .keys = "Joey,home"},
    {.date = "19980306", .descript = "Tomorrow", .done = true, .keys = "school"},
    {.date = "19980312", .descript = "In7", .keys = "work"},
    {.date = "19980313", .descript = "In8"},
    {.date = "19980404", .descript = "In30"},
    {.date = "19980405", .descript = "In31"},
    {.date = "19990305", .descript = "In365"},
    {.date = "19990306", .descript = "In366"},
};

// The cases run one after another on the same window. Each expected expression is exact, so each
// also checks that applying a filter replaces the one before it instead of adding to it.
TEST_F(FilterCommandTest, EachStateInstallsItsExpressionAndListsTheTasksItNames) {
    Start(kDatedTasks);
    const QStringList all = {"Undated", "Old", "Y1900", "Yesterday", "Today", "Tomorrow",
                             "In7",     "In8", "In30",  "In31",      "In365", "In366"};
    // Before any filter there is no expression, and all twelve tasks are listed in file order.
    EXPECT_EQ(Installed(), "");
    EXPECT_EQ(Listed(), all);

    struct Case {
        store::FilterState state;
        const char* expression;
        QStringList listed;
    };
    // Worked bounds from 5 March: next 30 days ends on 19980404, so In30 is listed and In31 is
    // not. Before today starts at 19000101, so Old and Undated drop out. When done tasks are
    // hidden, Tomorrow and Yesterday drop out. Key pieces are trimmed and upper-cased, so "JOE" is
    // found inside "Joey,home". The parts come in the order date, done, keys, joined by `.and.`.
    // Blank key text adds no part.
    const Case cases[] = {
        {{store::kNext7Days, false, ""},
         R"((DATE >="19980305" and DATE <="19980312").and.(.not.DONE))",
         {"Today", "In7"}},
        {{store::kBeforeToday, true, ""},
         R"((DATE >="19000101" and DATE <="19980304"))",
         {"Y1900", "Yesterday"}},
        {{store::kAllDates, false, ""},
         "(.not.DONE)",
         {"Undated", "Old", "Y1900", "Today", "In7", "In8", "In30", "In31", "In365", "In366"}},
        {{store::kToday, true, ""}, R"((DATE >="19980305" and DATE <="19980305"))", {"Today"}},
        {{store::kTomorrow, true, ""},
         R"((DATE >="19980306" and DATE <="19980306"))",
         {"Tomorrow"}},
        {{store::kNext30Days, true, ""},
         R"((DATE >="19980305" and DATE <="19980404"))",
         {"Today", "Tomorrow", "In7", "In8", "In30"}},
        {{store::kNext365Days, true, ""},
         R"((DATE >="19980305" and DATE <="19990305"))",
         {"Today", "Tomorrow", "In7", "In8", "In30", "In31", "In365"}},
        {{store::kAllDates, true, " home,  school "},
         R"(("HOME"$UPPER(KEYS).or."SCHOOL"$UPPER(KEYS)))",
         {"Undated", "Today", "Tomorrow"}},
        {{store::kAllDates, true, " home "}, R"(("HOME"$UPPER(KEYS)))", {"Undated", "Today"}},
        {{store::kAllDates, true, "JOE"}, R"(("JOE"$UPPER(KEYS)))", {"Today"}},
        // An empty piece gives a term for the empty key, which no task contains.
        {{store::kAllDates, true, "home,,work"},
         R"(("HOME"$UPPER(KEYS).or.""$UPPER(KEYS).or."WORK"$UPPER(KEYS)))",
         {"Undated", "Today", "In7"}},
        {{store::kAllDates, true, "school,"},
         R"(("SCHOOL"$UPPER(KEYS).or.""$UPPER(KEYS)))",
         {"Tomorrow"}},
        {{store::kAllDates, true, ","}, R"((""$UPPER(KEYS).or.""$UPPER(KEYS)))", {}},
        {{store::kAllDates, true, "   "}, "", all},
        {{store::kNext30Days, false, "home,work"},
         R"((DATE >="19980305" and DATE <="19980404").and.(.not.DONE).and.("HOME"$UPPER(KEYS).or."WORK"$UPPER(KEYS)))",
         {"Today", "In7"}},
    };
    // Each case applies its own state over the state left by the case before it.
    for (const Case& c : cases) {
        // Labels any failure with the date index, the done choice and the key text of the case.
        const std::string what = std::to_string(c.state.FilterDateIndex) + " " +
                                 (c.state.FilterIncludeDone ? "done shown" : "done hidden") + " '" +
                                 c.state.FilterKeys.toStdString() + "'";
        ASSERT_TRUE(ApplyThroughDialog(c.state)) << what;
        EXPECT_TRUE(w_->Filter == c.state) << what;
        EXPECT_EQ(Installed(), c.expression) << what;
        EXPECT_EQ(Listed(), c.listed) << what;
        // The task buttons follow the list.
        EXPECT_EQ(w_->Editbutton->isVisible(), !c.listed.isEmpty()) << what;
    }
    // None of the fifteen states asked for a message box.
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
}

// On Monday 2 March the range is 19980302 to 19980309, with both ends included. The Sunday before
// and the Tuesday after fall outside it.
TEST_F(FilterCommandTest, NextSevenDaysOnAMondayReachesTheNextMonday) {
    today_ = QDate(1998, 3, 2);
    // Guards the premise: the chosen date must be a Monday for the test to mean anything.
    ASSERT_EQ(today_.dayOfWeek(), Qt::Monday);
    Start({{"19980301", "", "Sunday before"},
           {"19980302", "23:59", "This Monday"},
           {"19980309", "", "Next Monday"},
           {"19980310", "00:00", "Next Tuesday"}});
    ASSERT_TRUE(ApplyThroughDialog({store::kNext7Days, true, ""}));
    EXPECT_EQ(Listed(), QStringList({"This Monday", "Next Monday"}));
}

TEST_F(FilterCommandTest, CancelLeavesStateAndListAndResetShowsEveryTask) {
    Start(kDatedTasks);
    // Only the Today task has a date in range, has the home key and is not done.
    const store::FilterState set{store::kNext30Days, false, "home"};
    ASSERT_TRUE(ApplyThroughDialog(set));
    const QString expression = Installed();
    const QStringList listed = Listed();
    ASSERT_EQ(listed, QStringList({"Today"}));

    // Every control changed, then Cancel; then the same by Esc.
    for (const auto& cancel : std::vector<std::function<void(TFilterForm&)>>{
             [](TFilterForm& f) { f.CancelButton->click(); },
             [](TFilterForm& f) { QTest::keyClick(f.KeyWords, Qt::Key_Escape); }}) {
        // Every control is moved away from `set` before the dialog is cancelled, so any leak from
        // the dialog would show up.
        ASSERT_TRUE(UseDialog({store::kBeforeToday, true, "work,school"}, cancel));
        EXPECT_TRUE(w_->Filter == set);
        EXPECT_EQ(Installed(), expression);
        EXPECT_EQ(Listed(), listed);
    }

    // The dialog shows the state in force.
    store::FilterState shown;
    ASSERT_TRUE(InModalDialog<TFilterForm>([&] { w_->Filterbutton->click(); },
                                           [&](TFilterForm& f) { shown = f.ChosenState(); }));
    EXPECT_TRUE(shown == set);

    // The controls are changed first, so the check covers Reset returning to the default
    // `FilterState` whatever the dialog showed. That means an empty expression and all twelve
    // tasks.
    ASSERT_TRUE(UseDialog({store::kToday, false, "school"},
                          [](TFilterForm& f) { f.ResetButton->click(); }));
    EXPECT_TRUE(w_->Filter == store::FilterState());
    EXPECT_EQ(Installed(), "");
    EXPECT_EQ(Listed().size(), static_cast<int>(kDatedTasks.size()));
    EXPECT_TRUE(boxes_.asked.empty());
}

TEST_F(FilterCommandTest, DateBoundsStayAsBuiltUntilTheFilterIsAppliedAgain) {
    Start(kDatedTasks);
    ASSERT_TRUE(ApplyThroughDialog({store::kToday, true, ""}));
    ASSERT_EQ(Listed(), QStringList({"Today"}));
    // This takes effect through the today source from `SetUp`. The installed expression still
    // holds 19980305.
    today_ = today_.addDays(1);  // midnight passes
    // Another command refreshes the window, yet the list keeps the bounds built on 5 March.
    w_->DoneToggleButton->click();
    EXPECT_EQ(Listed(), QStringList({"Today"}));
    // Applying again rebuilds the bounds from 6 March, so only Tomorrow matches.
    ASSERT_TRUE(ApplyThroughDialog({store::kToday, true, ""}));
    EXPECT_EQ(Listed(), QStringList({"Tomorrow"}));
}

// Key words that look like parts of an expression are only ever text to look
// for: the key part keeps one plain quoted term per comma piece, and the list
// shows exactly the tasks whose key words hold one of the keys, a to z in any
// case.
TEST_F(FilterCommandTest, KeyWordsAreOnlyTextToLookForHoweverTheyLook) {
    // Each task's key words hold characters that have a meaning in the filter expression, such as
    // quotes, `$`, parentheses and `.and.`, or characters outside a to z.
    Start({
        {.descript = "Joey", .keys = "Joey,home"},
        {.descript = "Quote", .keys = "a\"b"},
        {.descript = "Lab", .keys = "lab"},
        {.descript = "Dollar", .keys = "x$y"},
        {.descript = "Paren", .keys = "p)q"},
        {.descript = "Injected", .keys = "x).or.(a$a"},
        {.descript = "Dots", .keys = ".and."},
        {.descript = "QuotePlus", .keys = "\"+"},
        {.descript = "Backslash", .keys = "back\\slash"},
        {.descript = "Blank", .keys = "new york"},
        {.descript = "Cafe", .keys = QString::fromUtf8("Caf\u00e9,\u20acuro")},
        {.descript = "None", .keys = ""},
    });

    QStringList forty;
    // Padding to two digits gives k01 to k39. Then "joey" makes forty keys, and only it matches a
    // task.
    for (int i = 1; i < 40; ++i) forty << QString("k%1").arg(i, 2, 10, QChar('0'));
    forty << "joey";
    // The text "lab," repeated 74 times is 296 characters, and "york" brings it to 300.
    const QString longText = QString("lab,").repeated(74) + "york";
    ASSERT_EQ(longText.size(), 300);
    QStringList fortyKeys;
    for (const QString& key : forty) fortyKeys << key.toUpper();
    QStringList longKeys(74, "LAB");
    longKeys << "YORK";

    struct Case {
        QString text;
        QStringList keys;  // the keys of the terms, in order
        QStringList listed;
    };
    // The expected keys show the rules: double quotes are dropped, so `a"b` becomes AB and a lone
    // quote becomes an empty key that matches nothing. Backslashes and inner spaces stay. Only a
    // to z are upper-cased, so é stays é, and "CAFÉ" does not match the stored "Café".
    const Case cases[] = {
        {R"(x").or.("A"$"A)", {"X).OR.(A$A"}, {"Injected"}},
        {R"("))", {")"}, {"Paren", "Injected"}},
        {"$", {"$"}, {"Dollar", "Injected"}},
        {".or.,.AND.", {".OR.", ".AND."}, {"Injected", "Dots"}},
        {R"("+)", {"+"}, {"QuotePlus"}},
        {R"(\")", {"\\"}, {"Backslash"}},
        {R"(a"b)", {"AB"}, {"Lab"}},
        {R"(")", {""}, {}},
        {" NEW york ", {"NEW YORK"}, {"Blank"}},
        {"jOe", {"JOE"}, {"Joey"}},
        {QString::fromUtf8("caf\u00e9"), {QString::fromUtf8("CAF\u00e9")}, {"Cafe"}},
        {QString::fromUtf8("CAF\u00c9"), {QString::fromUtf8("CAF\u00c9")}, {}},
        {QString::fromUtf8("\u20ac"), {QString::fromUtf8("\u20ac")}, {"Cafe"}},
        // Any number of keys of any length is taken.
        {forty.join(','), fortyKeys, {"Joey"}},
        {longText, longKeys, {"Lab", "Blank"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ApplyThroughDialog({store::kAllDates, true, c.text})) << c.text.toStdString();
        EXPECT_EQ(w_->Filter.FilterKeys, c.text);
        QStringList terms;
        // Rebuilds the expected expression: each key in quotes followed by `$UPPER(KEYS)`, joined
        // by `.or.` and put in parentheses.
        for (const QString& key : c.keys) terms << '"' + key + "\"$UPPER(KEYS)";
        EXPECT_EQ(Installed(), '(' + terms.join(".or.") + ')') << c.text.toStdString();
        EXPECT_EQ(Listed(), c.listed) << c.text.toStdString();
    }
    EXPECT_TRUE(boxes_.asked.empty()) << boxes_.Texts().join('|').toStdString();
}

TEST_F(FilterCommandTest, KeyWordsTheFileCannotHoldAreNamedAndNothingChanges) {
    Start({{.descript = "Question", .keys = "what?"}, {.descript = "Other", .keys = "home"}});
    // A working filter goes in first, and the boxes it raised are cleared, so only the box from
    // the bad keys is counted next.
    ASSERT_TRUE(ApplyThroughDialog({store::kAllDates, true, "home"}));
    boxes_.asked.clear();

    bool openAfterOk = false;
    QString typed;
    // OK with keys the task file cannot hold.
    ASSERT_TRUE(
        UseDialog({store::kAllDates, true, QString::fromUtf8("\u03a9?")}, [&](TFilterForm& f) {
            f.OKButton->click();
            openAfterOk = f.isVisible();
            typed = f.KeyWords->text();
        }));
    // After OK the dialog stays open, keeps the typed text and shows one box that names the
    // character.
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(typed, QString::fromUtf8("\u03a9?"));
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_TRUE(boxes_.asked[0].text.contains(QString::fromUtf8("\u03a9")));
    // The earlier filter and its list stay in force.
    EXPECT_EQ(w_->Filter.FilterKeys, "home");
    EXPECT_EQ(Listed(), QStringList({"Other"}));
}

}  // namespace
