#include "print/SharedPrinter.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <utility>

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
