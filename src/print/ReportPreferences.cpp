/*
 * Builds the settings file path beside the program, and reads or writes the report title in that
 * file through IniFile. Reading falls back to the built-in default title when the file or the
 * entry cannot be read. Saving loads the whole file first and writes all of it back, so other
 * sections and keys survive.
 */
#include "print/ReportPreferences.h"

#include "print/IniFile.h"
#include "print/IniFormat.h"

namespace print {

QString PreferencesPath(const QString& programDirectory) {
    QString path = programDirectory;
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + QLatin1String(ini_format::kFileName);
}

QString LoadPreferences(const QString& iniPath) {
    const std::optional<IniFile> file = IniFile::Load(iniPath);
    const std::optional<QString> title =
        file ? file->Value(QLatin1String(ini_format::kReportSection),
                           QLatin1String(ini_format::kReportTitleKey))
             : std::nullopt;
    return title ? *title : QString::fromLatin1(ini_format::kDefaultReportTitle);
}

PrintStatus SavePreferences(const QString& iniPath, const QString& title) {
    std::optional<IniFile> file = IniFile::Load(iniPath);
    // When Load gives nothing, nothing is written and the failure names this path.
    if (!file) return IniFile::WriteFailure(iniPath);
    file->SetValue(QLatin1String(ini_format::kReportSection),
                   QLatin1String(ini_format::kReportTitleKey), title);
    return file->Save(iniPath);
}

}  // namespace print
