#include "support/QtPrinting.h"

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& t : texts) *out << " \"" << t.toStdString() << '"';
    *out << " }";
}

void store::PrintTo(const Task& task, std::ostream* out) {
    *out << "{date ";
    ::PrintTo(task.date, out);
    *out << ", time ";
    ::PrintTo(task.time, out);
    *out << ", descript ";
    ::PrintTo(task.descript, out);
    *out << ", note ";
    ::PrintTo(task.note, out);
    *out << ", done " << (task.done ? "yes" : "no") << ", keys ";
    ::PrintTo(task.keys, out);
    *out << '}';
}
