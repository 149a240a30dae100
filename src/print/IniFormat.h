#pragma once
// The settings file: a profile (INI) text file in UTF-8 beside the program.
//
//   [Report]                 section header: the name between the brackets
//   ReportTitle=My list      entry: key, '=', value (the first '=' splits)
//   ; anything else          comments, blank lines, lines without '=': kept
//
// - Section and key names are matched without regard to letter case; blanks
//   and tabs around names and values do not count. The first matching section
//   and the first matching key in it are the ones read and written.
// - A value wrapped in one pair of matching quotes ("..." or '...') reads
//   without them. The writer adds a pair of double quotes exactly when the
//   value would otherwise not read back as written (blanks at either end, or
//   a matching pair of quotes around it), so every one-line text round-trips.
// - At most kValueReadLimit characters of a value are read.
// - Writing changes one line (or adds the key at the end of its section, or
//   the section and key at the end of the file); every other line is kept
//   byte for byte. Added lines end like the file's first line, CR LF in a new
//   file. A line break inside a value is written as a blank: values are one
//   line.

namespace print::ini_format {

inline constexpr int kValueReadLimit = 1023;

// The program's one setting.
inline constexpr const char* kFileName = "ERRAN.INI";
inline constexpr const char* kReportSection = "Report";
inline constexpr const char* kReportTitleKey = "ReportTitle";
inline constexpr const char* kDefaultReportTitle = "Errandor";

}  // namespace print::ini_format
