#pragma once
// The task list report's page layout, in inches from the top left corner of
// the paper (PW x PH, the current printer's paper in its orientation), and its
// fonts. Line heights follow the font: LH = realised point size / 60.
//
//   y
//   0.5  +------------------------------------------------------------+
//        | Title (Times New Roman 14 bold)                 Page n     |
//        |                                              mm/dd/yyyy    |
//   1.3  | (headings on the next 9 pt line: baseline 1.3 + LH9)       |
//        | Date            Time        Task                    Done   |
//   1.5  +============================================================+ top rule
//        | task lines, Arial 9, one per LH9; notes on shaded bands    |
//  PH-1  +============================================================+ bottom rule
//  PH-0.5  (bottom margin)
//        x: 1.0 ...................................................... PW-1.0
//
// Column stops (left-justified, text margin 0.02, no shade), each after the
// previous: [check box 0.125 when asked] date 1.5 | time 1.0 | task PW-5.0 |
// done 0.5. The task column does not shrink for the check box, so with check
// boxes the done column ends 0.125 past the body's right edge.
// Note stops: [spacer 0.125 when check boxes are on], then the note band up to
// the body's right edge, shaded 10 %.

namespace print::report_layout {

inline constexpr double kSideMargin = 1.0;  // left and right
inline constexpr double kTopMargin = 0.5;   // the components' own margins
inline constexpr double kBottomMargin = 0.5;
inline constexpr double kComponentSideMargin = 0.5;  // before the report sets 1.0

inline constexpr double kHeadingsDrop = 0.8;    // top margin + 0.8, then a new line
inline constexpr double kBodyTopDrop = 1.0;     // body top = top margin + 1.0
inline constexpr double kBodyBottomRise = 0.5;  // body bottom = PH - bottom margin - 0.5

inline constexpr double kCheckBoxWidth = 0.125;
inline constexpr double kDateWidth = 1.5;
inline constexpr double kTimeWidth = 1.0;
inline constexpr double kTaskWidthLessPaper = 5.0;  // task width = PW - 5.0
inline constexpr double kDoneWidth = 0.5;
inline constexpr int kTextMarginHundredths = 2;  // 0.02 in inside every stop
inline constexpr double kTextMargin = 0.02;
inline constexpr int kNoteShadePercent = 10;

// The check box square, relative to the line top T: from T + 0.02 to T + 0.145.
inline constexpr double kCheckBoxTop = 0.02;
inline constexpr double kCheckBoxBottom = 0.145;

// A cell's text is cut this far before the cell's inner right edge (so
// 0.2 + 0.02 before the column's right edge).
inline constexpr double kCellClipInset = 0.2;

// The hidden note editor is this much narrower than the body, in inches.
inline constexpr double kNoteWrapInset = 0.25;

inline constexpr const char* kHeaderFace = "Times New Roman";
inline constexpr double kHeaderSize = 14;
inline constexpr const char* kBodyFace = "Arial";
inline constexpr double kBodySize = 9;

}  // namespace print::report_layout
