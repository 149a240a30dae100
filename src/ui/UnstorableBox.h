#pragma once
// The information box that refuses typed characters the task file cannot
// store (the editor's and the filter's OK): the window's own first lines,
// one line per field that holds such characters ("Name: c h a r s", or the
// characters alone for a field without a name), and the request to replace
// them. The focus then goes to the first such field, so that the dialog
// stays open on it.

#include <QString>
#include <initializer_list>

class QWidget;

struct UnstorableField {
    const char* name;    // "" for the window's only field
    QString characters;  // what it cannot store, each once; "" when all can be
    QWidget* control;    // where the user replaces them
};

// True (after the box) when any field holds characters; false, and nothing
// shown, when all can be stored. `lead` ends in an empty line.
bool RefuseUnstorable(const QString& lead, std::initializer_list<UnstorableField> fields);
