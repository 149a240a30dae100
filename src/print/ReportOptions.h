#pragma once
// The options of one run of the task list report, chosen in the print setup
// dialog and handed unchanged to the print status window, which hands them
// to the report and its run.

#include <QString>

namespace print {

// Every member has an initializer, so a run may name only the options it
// sets: {.WithNotes = true, .PrintToPaper = true}.
struct ReportOptions {
    QString ListTitle = {};       // the title at the top of every page
    bool WithNotes = false;       // each task's note below its line
    bool WithCheckBoxes = false;  // an empty check box in front of each task
    bool DoubleSpaced = false;    // one more empty line after each task
    // True: the run prints on the printer; false: it records a preview.
    bool PrintToPaper = false;
};

}  // namespace print
