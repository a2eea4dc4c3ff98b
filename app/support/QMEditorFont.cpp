#include "app/support/QMEditorFont.h"

#include <QFontInfo>

namespace tavil {

QFont EditorFont(const QString& name, int pointSize)
{
    QFont font(name);
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // Resolved once here: an editor that matches families by itself (without the hints) would
    // otherwise pick another face for an uninstalled name.
    font.setFamily(QFontInfo(font).family());
    return font;
}

}  // namespace tavil
