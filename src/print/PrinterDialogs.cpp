/*
 * Shows the print and page setup dialogs on the given QPrinter, or passes them to the installed
 * handler when there is one. The handler lives in one function-local static that both dialogs and
 * SetPrinterDialogHandler share.
 */
#include "print/PrinterDialogs.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <utility>

namespace print {

namespace {

PrinterDialogHandler& Handler() {
    static PrinterDialogHandler handler;
    return handler;
}

}  // namespace

bool ShowPrintDialog(QPrinter& printer, QWidget* parent) {
    bool accepted = false;
    if (Handler()) {
        accepted = Handler()(PrinterDialog::Print, printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        // Only collation stays enabled, which drops Qt's print-to-file, selection and page range
        // options.
        dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies);
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        // Qt lays out its print dialog before the options are set, and keeps
        // the page range choices it offers by default: disable them.
        if (auto* range = dialog.findChild<QWidget*>(QStringLiteral("gbPrintRange")))
            range->setEnabled(false);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // Set on both paths, so a handler's answer also prints every page.
    if (accepted) printer.setPrintRange(QPrinter::AllPages);
    return accepted;
}

bool ShowPageSetupDialog(QPrinter& printer, QWidget* parent) {
    if (Handler()) return Handler()(PrinterDialog::PageSetup, printer);
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

PrinterDialogHandler SetPrinterDialogHandler(PrinterDialogHandler handler) {
    PrinterDialogHandler previous = std::move(Handler());
    // An empty handler tests false, so both functions go back to the real dialogs.
    Handler() = std::move(handler);
    return previous;
}

}  // namespace print
