#pragma once
// The printer settings of the whole process and the list of installed
// printers.
//
// One QPrinter, at the printer's high resolution, holds the printer, copy
// count, collation, paper and orientation chosen in the print dialog and the
// printer setup dialog; every print and every preview afterwards uses them
// until the program ends (they are not stored). Its paper in its orientation
// is the page the report is laid out on, on paper and in the preview. It is
// created on first use, on the default printer with that printer's default
// paper, so a test that points the CUPS client at a server of its own does so
// before.
//
// The installed printers come from CUPS through QPrinterInfo; a test may
// answer the list instead.
//
// REQUIRES: a QApplication exists; GUI thread.

#include <QStringList>
#include <functional>

class QPrinter;

namespace print {

QPrinter& SharedPrinter();

// The names of the installed printers.
QStringList InstalledPrinters();

using PrinterListSource = std::function<QStringList()>;
// Installs `source` as the printer list (an empty one restores the real
// list); returns the previous source.
PrinterListSource SetPrinterListSource(PrinterListSource source);

}  // namespace print
