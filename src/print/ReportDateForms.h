#pragma once
// The report's dates and times, from their stored forms: the one place where
// the report uses the date and time text forms.
//
//   stored date "19980305"  -> "05 Mar, 1998 (Thu)"   ("dd mmm, yyyy (ddd)")
//   stored time "16:40"     -> "04:40 pm"             ("hh:nn am/pm")
//   today                   -> "03/05/1998"           (short date pattern of the
//                                                      fixed set, "mm/dd/yyyy")
// A blank or impossible stored value gives an empty text. Month and day names
// are the user's (English in an English locale); everything else is the
// fixed set's.

#include <QDate>
#include <QString>

namespace print {

class ReportDateForms {
  public:
    // `today`: the date printed in the header and the year that short stored
    // texts would be read in; the report never reads the clock itself.
    explicit ReportDateForms(const QDate& today);

    QString DateCell(const QString& storedDate) const;
    QString TimeCell(const QString& storedTime) const;
    QString TodayText() const;

  private:
    QDate today_;
};

}  // namespace print
