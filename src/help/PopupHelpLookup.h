#pragma once
// Finding the popup text of a control: a pure function of the window's popup
// help list and the names on the way from the control up to its window.
//
// Starting with the control's own name:
//   1. the name is looked up in the list;
//   2. an entry whose text begins with "->" sends the lookup on to the entry
//      named by the rest of the text, as often as texts begin with "->";
//   3. an entry with a plain text is the answer;
//   4. otherwise (no entry, an entry without text, a reference to a missing
//      name) the lookup starts again with the name of the control's parent.
// The window itself is not on the way: its own name is never looked up.

#include <QStringList>
#include <optional>

#include "help/WindowHelp.h"

namespace help {

struct PopupHelpMatch {
    int level = 0;  // 0: the control itself, 1: its parent, ...
    QString text;   // the plain text found
    int topic = 0;  // the topic of the entry that holds the text
};

// `names`: the object names of the control, its parent, and so on up to (not
// including) the window; unnamed widgets appear as empty names and match
// nothing. A chain of references that comes back on itself counts as not
// found rather than looping.
std::optional<PopupHelpMatch> FindPopupHelp(const PopupHelpList& list, const QStringList& names);

}  // namespace help
