#pragma once
// A canvas that draws the report on a printer: a QPainter on the QPrinter that
// holds the process's printer settings (printer, copies, paper, orientation).
// The job goes to the printer's queue under the document name "Test Report".
// Positions are taken from the physical paper's top left corner (full page),
// at the printer's own resolution.
//
// REQUIRES: `printer` outlives the canvas and is not painted on by anyone
// else between BeginJob and EndJob / AbandonJob.

#include <QPainter>
#include <memory>

#include "print/ReportCanvas.h"

class QPrinter;
class ReportPainter;

class PrinterCanvas : public ReportCanvas {
  public:
    // The queue's document name for every paper job.
    static constexpr const char* kDocumentName = "Test Report";

    explicit PrinterCanvas(QPrinter& printer);
    ~PrinterCanvas() override;

    int Dpi() const override;
    QSizeF PaperInches() const override;

    PrintStatus BeginJob() override;
    void NewPage() override;
    PrintStatus EndJob() override;
    // Abandons the job: nothing of it reaches the queue where the print
    // system allows (see the .cpp), and no further page is produced.
    void AbandonJob() override;

    void DrawText(const QPointF& baseline, const QString& text, const ReportFont& font) override;
    void DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip, const QString& text,
                         const ReportFont& font) override;
    void FillRect(const QRectF& rect, const QColor& colour) override;
    void DrawLine(const QPointF& from, const QPointF& to) override;
    void DrawRectOutline(const QRectF& rect) override;

  private:
    QPrinter& printer_;
    QPainter painter_;
    std::unique_ptr<ReportPainter> out_;
};
