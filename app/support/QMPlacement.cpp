// Window placement in the settings store.
#include "app/support/QMPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

namespace tavil {

bool ReadPlacement(Hive root, const QString& key, TQMPlacement& placement)
{
    if (!RegValueExists(root, key, QStringLiteral("Width"))) return false;
    placement.Width = RegReadInteger(root, key, QStringLiteral("Width"), placement.Width);
    placement.Height = RegReadInteger(root, key, QStringLiteral("Height"), placement.Height);
    placement.Left = RegReadInteger(root, key, QStringLiteral("Left"), placement.Left);
    placement.Top = RegReadInteger(root, key, QStringLiteral("Top"), placement.Top);
    return true;
}

void WritePlacement(Hive root, const QString& key, const QRect& rect)
{
    RegWriteInteger(root, key, QStringLiteral("Left"), rect.x());
    RegWriteInteger(root, key, QStringLiteral("Top"), rect.y());
    RegWriteInteger(root, key, QStringLiteral("Width"), rect.width());
    RegWriteInteger(root, key, QStringLiteral("Height"), rect.height());
}

QWidget* PlacementFrame(const QWidget* child)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget())) return sub;
    return child->isWindow() ? const_cast<QWidget*>(child) : nullptr;
}

void TrackNormalGeometry(const QWidget* frame, QRect& geometry)
{
    const Qt::WindowStates state = frame->windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) geometry = frame->geometry();
}

void KeepInsideMdiArea(QWidget* frame)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    if (!sub || !sub->mdiArea() || (sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
    const QSize room = sub->mdiArea()->viewport()->size();
    if (room.isEmpty()) return;
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(room).expandedTo(sub->minimumSize()));
    g.moveLeft(std::clamp(g.left(), 0, std::max(0, room.width() - g.width())));
    g.moveTop(std::clamp(g.top(), 0, std::max(0, room.height() - g.height())));
    if (g != sub->geometry()) sub->setGeometry(g);
}

}  // namespace tavil
