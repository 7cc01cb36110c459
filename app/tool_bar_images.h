#pragma once

#include <QIcon>
#include <QList>

// The six 16 x 16 images of the main window's image list, painted by our own code (sharp at
// twice the size as well): 0 a document page with a large blue W, 1 a red exclamation mark,
// 2 an opening yellow folder, 3 a floppy disk, 4 a yellow folder with a blue arrow pointing
// right, 5 a document page with a blue question mark.
QList<QIcon> toolBarImages();

inline constexpr int kToolBarImageCount = 6;
