#pragma once
// The remembered list title: the ReportTitle entry of section Report in the
// settings file ERRAN.INI beside the program (IniFormat.h).

#include <QString>

#include "print/PrintStatus.h"

namespace print {

// The settings file in `programDirectory` (a '/' is added when missing).
QString PreferencesPath(const QString& programDirectory);

// The stored title: "Errandor" when the file, the section or the key is
// missing or the file cannot be read; an empty stored value gives "".
QString LoadPreferences(const QString& iniPath);

// Stores `title` as typed (read back equal by LoadPreferences), keeping the
// rest of the file. On failure: "Unable to write to <full path>".
PrintStatus SavePreferences(const QString& iniPath, const QString& title);

}  // namespace print
