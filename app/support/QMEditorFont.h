// The face the script editor shows for a font name and size of the options. A name that is not
// installed falls back to a fixed-pitch face; the family of the result is the face really used,
// so that whoever shows the name (the Preferences dialog) and whoever draws with it (the editor)
// agree.
#pragma once

#include <QFont>
#include <QString>

namespace tavil {

QFont EditorFont(const QString& name, int pointSize);

}  // namespace tavil
