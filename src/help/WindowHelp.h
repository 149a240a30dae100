#pragma once
// Everything a window's context help is made of, as data: its popup help list
// (the short texts keyed by control name), the popup's settings, the controls
// that carry the "What's this?" menu, the names of its help controls and its
// help topic. The tables for the program's windows are in PopupHelpTexts.h.

#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace help {

// One entry of a window's popup help list.
struct PopupHelpEntry {
    QString name;   // the control's object name, exact and case-sensitive
    QString text;   // the text shown; "->Name" shows the text of entry Name
                    // instead; empty counts as no entry at all
    int topic = 0;  // help topic offered below the text, 0 for none
};

using PopupHelpList = std::vector<PopupHelpEntry>;

// The text every popup offers as its link to the help file, when it has one.
inline constexpr char kMoreText[] = "Click here or press F1 for more...";

struct WindowHelp {
    QString windowClass;  // the window's class name, for messages
    PopupHelpList list;
    QColor Color;      // popup background
    int MaxWidth;      // widest text line in pixels
    QString MoreText;  // link line shown under a text that has a topic
    // Object name of the one item of the window's "What's this?" menu.
    QString whatsThisItemName;
    // The controls whose right click opens the "What's this?" menu.
    QStringList whatsThisControls;
    // Object name of the mouse-help button; empty when the window has none.
    QString mouseHelpButtonName;
    // Topic opened by the window's Help button.
    int topic;
};

}  // namespace help
