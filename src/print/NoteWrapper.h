#pragma once
// Breaks a task's note into the lines the report prints, as the status
// window's hidden word-wrapping note editor would show them: a new line at
// every line break of the text (CR LF, LF or CR) and before a word that would
// pass the editor's width; a word wider than the whole width is split where
// it reaches the edge. Blanks at a break stay at the end of the line.
//
// The editor's font is the status window's "System" font, 13 pixels high. Its
// stand-in here is Liberation Sans Bold at 13 pixels: the Windows system font
// is a bold sans serif of about the same widths, and Liberation Sans is
// installed wherever the report fonts are.
//
// REQUIRES: a QGuiApplication exists (font metrics).

#include <QFont>
#include <QString>
#include <QStringList>

namespace print {

class NoteWrapper {
  public:
    NoteWrapper();

    static QFont WrapFont();

    // REQUIRES: pixels > 0.
    void SetWidth(int pixels) { width_ = pixels; }
    int Width() const { return width_; }

    // The lines of `note`. When the last line is empty it is not counted, so
    // an empty note has no lines and a line break at its very end adds none.
    QStringList Lines(const QString& note) const;

  private:
    QFont font_;
    int width_ = 600;
};

}  // namespace print
