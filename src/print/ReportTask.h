#pragma once
// The five stored fields of one task that the report prints, in their stored
// forms.

#include <QString>

struct ReportTask {
    QString date;       // DATE: "yyyymmdd" or blanks
    QString time;       // TIME: "hh:nn" on a 24-hour clock or blanks
    QString descript;   // DESCRIPT: up to 50 characters
    bool done = false;  // DONE
    QString note;       // NOTE: memo text, lines separated by CR LF, LF or CR
};
