#include "ui/UnstorableBox.h"

#include <QStringList>
#include <QWidget>

#include "ui/MessageBoxes.h"

namespace {

const char* const kReplaceThem = "\nPlease replace them and press OK again.";

// The characters with a blank between them, so that each can be seen on its
// own.
QString Spaced(const QString& characters) {
    QStringList each;
    for (const char32_t c : characters.toUcs4()) each << QString::fromUcs4(&c, 1);
    return each.join(u' ');
}

}  // namespace

bool RefuseUnstorable(const QString& lead, std::initializer_list<UnstorableField> fields) {
    QString lines;
    QWidget* first = nullptr;
    for (const UnstorableField& field : fields) {
        if (field.characters.isEmpty()) continue;
        if (*field.name) lines += QString::fromUtf8(field.name) + QStringLiteral(": ");
        lines += Spaced(field.characters) + QLatin1Char('\n');
        if (!first) first = field.control;
    }
    if (!first) return false;
    InfoBox(lead + lines + QString::fromUtf8(kReplaceThem));
    first->setFocus();
    return true;
}
