/*
 * Builds the palette from two role tables: the active and inactive groups share kEnabled, and the
 * disabled group takes kDisabled. The window and button roles of all three groups are then set to
 * the face colour. KeepDesignedColours only installs that palette, which is built anew on each
 * call.
 */
#include "ui/DesignedColours.h"

#include <QWidget>
#include <span>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kDialogFace(239, 239, 239);
const QColor kNavy(0, 0, 128);

struct RoleColour {
    QPalette::ColorRole role;
    QColor colour;
};

// The roles whose colours do not depend on the face, for text that can be
// worked (the active and inactive groups) and for disabled text. The bevel
// shades are the light look's own, whichever the face.
const RoleColour kEnabled[] = {
    {QPalette::WindowText, kBlack},
    {QPalette::ButtonText, kBlack},
    {QPalette::Text, kBlack},
    {QPalette::BrightText, kWhite},
    {QPalette::Base, kWhite},
    {QPalette::AlternateBase, QColor(247, 247, 247)},
    {QPalette::Light, kWhite},
    {QPalette::Midlight, QColor(202, 202, 202)},
    {QPalette::Mid, QColor(184, 184, 184)},
    {QPalette::Dark, QColor(159, 159, 159)},
    {QPalette::Shadow, QColor(118, 118, 118)},
    {QPalette::Highlight, kNavy},
    {QPalette::HighlightedText, kWhite},
    {QPalette::Link, QColor(0, 0, 255)},
    {QPalette::LinkVisited, QColor(128, 0, 128)},
    {QPalette::ToolTipBase, QColor(255, 255, 220)},
    {QPalette::ToolTipText, kBlack},
    {QPalette::PlaceholderText, QColor(110, 110, 110)},
};

// This differs from kEnabled in its dimmed text, placeholder, dark and shadow shades and its grey
// highlight. Its base is the dialog face whatever face is asked for, so a disabled box is not
// drawn white.
const RoleColour kDisabled[] = {
    {QPalette::WindowText, QColor(190, 190, 190)},
    {QPalette::ButtonText, QColor(190, 190, 190)},
    {QPalette::Text, QColor(190, 190, 190)},
    {QPalette::BrightText, kWhite},
    {QPalette::Base, kDialogFace},
    {QPalette::AlternateBase, QColor(247, 247, 247)},
    {QPalette::Light, kWhite},
    {QPalette::Midlight, QColor(202, 202, 202)},
    {QPalette::Mid, QColor(184, 184, 184)},
    {QPalette::Dark, QColor(190, 190, 190)},
    {QPalette::Shadow, QColor(177, 177, 177)},
    {QPalette::Highlight, QColor(145, 145, 145)},
    {QPalette::HighlightedText, kWhite},
    {QPalette::Link, QColor(0, 0, 255)},
    {QPalette::LinkVisited, QColor(128, 0, 128)},
    {QPalette::ToolTipBase, QColor(255, 255, 220)},
    {QPalette::ToolTipText, kBlack},
    {QPalette::PlaceholderText, QColor(190, 190, 190)},
};

}  // namespace

QPalette DesignedPalette(WindowFace face) {
    // Any face other than Silver gets the dialog face.
    const QColor faceColour = face == WindowFace::Silver ? kSilver : kDialogFace;
    QPalette palette;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const std::span<const RoleColour> roles =
            group == QPalette::Disabled ? std::span<const RoleColour>(kDisabled) : kEnabled;
        for (const RoleColour& rc : roles) palette.setColor(group, rc.role, rc.colour);
        // Window and Button are set here, after the table loop, and neither table names them, so
        // the face is their only source in every group.
        palette.setColor(group, QPalette::Window, faceColour);
        palette.setColor(group, QPalette::Button, faceColour);
    }
    return palette;
}

void KeepDesignedColours(QWidget* window, WindowFace face) {
    // This replaces the window's whole palette, and the widget's children inherit it through Qt's
    // palette propagation. Colours a control set on itself before this call can be lost, so the
    // control sets them again afterwards.
    window->setPalette(DesignedPalette(face));
}
