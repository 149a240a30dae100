#pragma once
// Dialog layouts as data. A fixed-size window declares its controls in one
// table of rows {kind, design name, text, x, y, width, height, ...}, in tab
// order, beside the constants that hold its texts; ControlTable creates them
// and the window binds its members by design name:
//
//   const ControlRow kControls[] = {
//       {ControlKind::Label, "Label1", kQuestion, 24, 23, 207, 21, "", kNoFlags, kQuestionFont},
//       {ControlKind::Button, "OKButton", kOkText, 21, 138, 54, 33, "", kDefault | kClosesOk,
//        {}, pictures::Ok},
//   };
//   const ControlTable controls(this, kControls);
//   BIND_CONTROL(controls, Label1);  // Label1 = controls.Get<QLabel>("Label1")
//
// Positions are pixels in the parent's client area. A row names its parent by
// the design name of an earlier Panel or GroupBox row ("" for the window).
// Every control gets a name for screen readers: its caption, the label that
// captions it (kCaptionsNext), or, for a button showing only a picture, the
// picture's meaning (pictures::Meaning).
// Whatever a table cannot say (a handler, a colour) is set in code right after
// it.

#include <QHash>
#include <QPixmap>
#include <QString>
#include <span>

#include "ui/ButtonPictures.h"
#include "ui/Fonts.h"

class QDialog;
class QWidget;

enum class ControlKind {
    Label,        // QLabel
    Button,       // QPushButton; its picture, when given, left of the caption
    CheckBox,     // QCheckBox
    Edit,         // QLineEdit, one line
    Memo,         // QPlainTextEdit with a vertical scroll bar; Tab leaves it
    GroupBox,     // QGroupBox with its caption on the frame; holds controls
    Panel,        // QFrame with a lowered bevel; holds controls
    ProgressBar,  // QProgressBar 0..100 printing its percentage, black on white
    RadioGroup,   // RadioGroup (ui/RadioGroup.h) titled with the text; items set in code
    ScrollBox,    // QScrollArea with a single border, holding one widget set in code;
                  // not reached by Tab (its window scrolls it with the keys)
    SpeedButton,  // QToolButton showing its picture; never takes the focus
};

enum ControlFlag : unsigned {
    kNoFlags = 0,
    kDefault = 1u << 0,       // the default button (Enter)
    kClosesOk = 1u << 1,      // a click closes the dialog with OK
    kClosesCancel = 1u << 2,  // a click closes the dialog with Cancel
    kNoTabStop = 1u << 3,     // not reached by Tab
    kHidden = 1u << 4,        // hidden until the window shows it
    kSizeToText = 1u << 5,    // as large as its text: width and height are ignored
    kCentred = 1u << 6,       // text centred
    kCaptionsNext = 1u << 7,  // a label captioning the control of the next row, its buddy:
                              // a screen reader names that control by the label's text
};

struct ControlFont {
    const char* face = nullptr;  // nullptr: the window's font
    int pixelHeight = 0;
    FontStyle style = FontStyle::Regular;
};

struct ControlRow {
    ControlKind kind;
    const char* name;  // design name, which becomes the objectName
    const char* text;  // caption or text, "" for none
    int x;
    int y;
    int width;
    int height;
    const char* parent = "";
    unsigned flags = kNoFlags;
    ControlFont font = {};
    pictures::Picture picture = nullptr;
};

class ControlTable {
  public:
    // Creates one control per row on `window`, in the rows' order.
    // REQUIRES: design names are unique; a parent row comes before its
    // children; a caption's next row has the caption's parent; a button
    // without a caption shows a picture with a meaning. A broken table stops
    // the program at once (qFatal).
    ControlTable(QWidget* window, std::span<const ControlRow> rows);

    // The control named `name`. REQUIRES: its row's kind makes a `W` (checked
    // with qFatal).
    template <class W>
    W* Get(const char* name) const {
        W* control = qobject_cast<W*>(Find(name));
        if (!control) Fail(name, "is not of the kind asked for");
        return control;
    }

    // Sets `member` to the control named `name`, of the member's kind.
    template <class W>
    void Bind(W*& member, const char* name) const {
        member = Get<W>(name);
    }

  private:
    QWidget* Find(const char* name) const;
    [[noreturn]] static void Fail(const char* name, const char* fault);

    QHash<QString, QWidget*> controls_;
};

// Binds a window's member to the control whose design name is the member's
// own name, so that the name is written once.
#define BIND_CONTROL(table, member) (table).Bind(member, #member)

// A fixed-size dialog as designed: `caption`, a client area of `clientSize`,
// the window font, the designed colours (ui/DesignedColours.h) and a title
// bar without buttons.
void SetUpFixedDialog(QDialog* dialog, const char* caption, QSize clientSize);
