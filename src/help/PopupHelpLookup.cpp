#include "help/PopupHelpLookup.h"

namespace help {

namespace {

const QString kReference = QStringLiteral("->");

const PopupHelpEntry* FindEntry(const PopupHelpList& list, const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (const PopupHelpEntry& entry : list)
        if (entry.name == name) return &entry;
    return nullptr;
}

// The entry with a plain text that `name` leads to, following references.
const PopupHelpEntry* ResolveEntry(const PopupHelpList& list, const QString& name) {
    const PopupHelpEntry* entry = FindEntry(list, name);
    // Each step must reach a different entry, so more steps than entries
    // means the references run in a circle.
    for (size_t steps = 0; entry && steps <= list.size(); ++steps) {
        if (entry->text.isEmpty()) return nullptr;
        if (!entry->text.startsWith(kReference)) return entry;
        entry = FindEntry(list, entry->text.mid(kReference.size()));
    }
    return nullptr;
}

}  // namespace

std::optional<PopupHelpMatch> FindPopupHelp(const PopupHelpList& list, const QStringList& names) {
    for (int level = 0; level < names.size(); ++level) {
        if (const PopupHelpEntry* entry = ResolveEntry(list, names[level]))
            return PopupHelpMatch{level, entry->text, entry->topic};
    }
    return std::nullopt;
}

}  // namespace help
