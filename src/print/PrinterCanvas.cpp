#include "print/PrinterCanvas.h"

#include <QPrinter>

#include "print/ReportPainter.h"

PrinterCanvas::PrinterCanvas(QPrinter& printer) : printer_(printer) {}

PrinterCanvas::~PrinterCanvas() {
    if (painter_.isActive()) AbandonJob();
}

int PrinterCanvas::Dpi() const { return printer_.resolution(); }

QSizeF PrinterCanvas::PaperInches() const { return printer_.paperRect(QPrinter::Inch).size(); }

PrintStatus PrinterCanvas::BeginJob() {
    printer_.setDocName(QString::fromLatin1(kDocumentName));
    printer_.setFullPage(true);
    if (!painter_.begin(&printer_)) {
        return PrintStatus::Error(
            QStringLiteral("Unable to start printing on %1").arg(printer_.printerName()));
    }
    out_ = std::make_unique<ReportPainter>(painter_, printer_.resolution(), printer_.resolution());
    return PrintStatus::Ok();
}

void PrinterCanvas::NewPage() {
    // The painter's state is per page on some engines: start the page clean.
    out_.reset();
    printer_.newPage();
    out_ = std::make_unique<ReportPainter>(painter_, printer_.resolution(), printer_.resolution());
}

PrintStatus PrinterCanvas::EndJob() {
    out_.reset();
    const bool ended = painter_.end();
    if (!ended || printer_.printerState() == QPrinter::Error) {
        return PrintStatus::Error(
            QStringLiteral("Unable to print on %1").arg(printer_.printerName()));
    }
    return PrintStatus::Ok();
}

void PrinterCanvas::AbandonJob() {
    out_.reset();
    printer_.abort();
    painter_.end();
}

void PrinterCanvas::DrawText(const QPointF& baseline, const QString& text,
                             const ReportFont& font) {
    out_->DrawText(baseline, text, font);
}

void PrinterCanvas::DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip,
                                    const QString& text, const ReportFont& font) {
    out_->DrawClippedText(cellTopLeft, clip, text, font);
}

void PrinterCanvas::FillRect(const QRectF& rect, const QColor& colour) {
    out_->FillRect(rect, colour);
}

void PrinterCanvas::DrawLine(const QPointF& from, const QPointF& to) { out_->DrawLine(from, to); }

void PrinterCanvas::DrawRectOutline(const QRectF& rect) { out_->DrawRectOutline(rect); }
