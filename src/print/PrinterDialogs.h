#pragma once
// The two standard printer dialogs of the print setup, on the process's
// printer settings (SharedPrinter.h):
// - the print dialog: printer, number of copies and collation; no page range,
//   no selection, no printing to a file. On OK the choices are the printer's
//   and all pages print.
// - the printer setup dialog: paper size and source, orientation (Qt's own
//   page setup dialog; the printer itself is chosen in the print dialog).
//
// Both go through one replaceable handler, so that tests answer them; without
// a handler the real modal Qt dialog is shown.

#include <functional>

class QPrinter;
class QWidget;

namespace print {

enum class PrinterDialog { Print, PageSetup };

// True on OK.
bool ShowPrintDialog(QPrinter& printer, QWidget* parent);
bool ShowPageSetupDialog(QPrinter& printer, QWidget* parent);

// Answers a dialog on `printer`, changing it as the user would; true for OK.
using PrinterDialogHandler = std::function<bool(PrinterDialog dialog, QPrinter& printer)>;
// Installs `handler` (an empty one restores the real dialogs); returns the
// previous handler.
PrinterDialogHandler SetPrinterDialogHandler(PrinterDialogHandler handler);

}  // namespace print
