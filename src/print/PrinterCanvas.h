#pragma once
// A canvas that prints the report on a printer: a QPainter on the QPrinter
// that holds the process's printer settings (printer, copies, paper,
// orientation). The job goes to the printer's queue under the document name
// "Test Report", positions taken from the physical paper's top left corner
// (full page) at the printer's own resolution.
//
// The pages are collected while the report is drawn and go to the printer
// when the job ends, so an abandoned job never reaches the queue: Qt's print
// engines cannot take back pages already painted (QPrinter::abort() does
// nothing for CUPS printers, which get the job when painting ends anyway).
// Printed pages and preview pages are drawn by the same player.
//
// REQUIRES: `printer` outlives the canvas and is not painted on by anyone
// else while the job runs.

#include "print/RecordingCanvas.h"
#include "print/ReportRecording.h"

class QPrinter;

namespace print {

class PrinterCanvas : public ReportCanvas {
  public:
    // The queue's document name for every paper job.
    static constexpr const char* kDocumentName = "Test Report";

    explicit PrinterCanvas(QPrinter& printer);

    int Dpi() const override { return pages_.Dpi(); }
    QSizeF PaperInches() const override { return pages_.PaperInches(); }

    // Fails when the printer cannot be used.
    PrintStatus BeginJob() override;
    void NewPage() override { recorder_.NewPage(); }
    // Prints the collected pages as one job.
    PrintStatus EndJob() override;
    // Drops the collected pages; nothing is sent.
    void AbandonJob() override;

    void DrawText(const QPointF& baseline, const QString& text, const ReportFont& font) override {
        recorder_.DrawText(baseline, text, font);
    }
    void DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip, const QString& text,
                         const ReportFont& font) override {
        recorder_.DrawClippedText(cellTopLeft, clip, text, font);
    }
    void FillRect(const QRectF& rect, const QColor& colour) override {
        recorder_.FillRect(rect, colour);
    }
    void DrawLine(const QPointF& from, const QPointF& to) override { recorder_.DrawLine(from, to); }
    void DrawRectOutline(const QRectF& rect) override { recorder_.DrawRectOutline(rect); }

  private:
    PrintStatus Failed(const QString& what) const;

    QPrinter& printer_;
    ReportRecording pages_;
    RecordingCanvas recorder_;
};

}  // namespace print
