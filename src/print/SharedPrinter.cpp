#include "print/SharedPrinter.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <utility>

namespace print {

namespace {

std::unique_ptr<QPrinter>& Holder() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

PrinterListSource& ListSource() {
    static PrinterListSource source;
    return source;
}

}  // namespace

QPrinter& SharedPrinter() {
    std::unique_ptr<QPrinter>& printer = Holder();
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Qt starts on a paper of its own (A4) and takes the printer's default
        // paper only when the print dialog is accepted; the printer setup
        // dialog already shows the printer's. Starting on the printer's paper
        // lays out the first preview on the paper the first print comes out on.
        const QPageSize paper = QPrinterInfo(*printer).defaultPageSize();
        if (paper.isValid()) printer->setPageSize(paper);
        // Goes with the application, while the print support still exists.
        qAddPostRoutine([] { Holder().reset(); });
    }
    return *printer;
}

QStringList InstalledPrinters() {
    if (ListSource()) return ListSource()();
    return QPrinterInfo::availablePrinterNames();
}

PrinterListSource SetPrinterListSource(PrinterListSource source) {
    PrinterListSource previous = std::move(ListSource());
    ListSource() = std::move(source);
    return previous;
}

}  // namespace print
