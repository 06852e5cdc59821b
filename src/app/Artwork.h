#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>

// Pictures drawn at run time, so the program ships no image files.
namespace artwork {
// Two 16 x 16 pictures: 0 stands for Oracle, 1 for SQLite.
QList<QPixmap> protocolPictures();
QIcon applicationIcon();
} // namespace artwork
