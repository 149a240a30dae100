#pragma once
// Where the report surface's drawing lands: a printer job or a recording of
// pages. The surface does all layout; a canvas only draws what it is told, at
// positions in inches from the paper's top left corner.
//
// Order of calls: BeginJob (page 1 begins), any number of draws and NewPage
// calls, then exactly one of EndJob or AbandonJob.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "print/PrintStatus.h"

namespace print {

class ReportFont;

class ReportCanvas {
  public:
    virtual ~ReportCanvas() = default;

    // Device pixels per inch, the resolution fonts are realised at.
    virtual int Dpi() const = 0;
    // The physical paper in the current orientation, in inches (PW x PH).
    virtual QSizeF PaperInches() const = 0;

    virtual PrintStatus BeginJob() = 0;
    virtual void NewPage() = 0;
    virtual PrintStatus EndJob() = 0;
    virtual void AbandonJob() = 0;

    // Text standing on the baseline at `baseline`.
    virtual void DrawText(const QPointF& baseline, const QString& text, const ReportFont& font) = 0;
    // Text whose character cell has its top left corner at `cellTopLeft`, cut
    // off at the edges of `clip`.
    virtual void DrawClippedText(const QPointF& cellTopLeft, const QRectF& clip,
                                 const QString& text, const ReportFont& font) = 0;
    // A filled band without an outline.
    virtual void FillRect(const QRectF& rect, const QColor& colour) = 0;
    // Lines and outlines one device pixel wide, black, solid.
    virtual void DrawLine(const QPointF& from, const QPointF& to) = 0;
    virtual void DrawRectOutline(const QRectF& rect) = 0;
};

}  // namespace print
