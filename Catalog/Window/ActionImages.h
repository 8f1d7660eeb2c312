#pragma once

#include <QIcon>
#include <QList>

// The program's own pictures for its commands, drawn in code at 16 × 16 (and
// twice that for dense screens). The selection window owns the list; the main
// window's menus, tool buttons and pop-up menu take their pictures from it by
// index:
//   0 save, 1 open, 2 files, 3 web page, 4 delete, 5 selections / new selection,
//   6 add to the selection, 7 topic, 8 card, 9 open a document file, 10 scanner,
//   11 import a folder, 12 help, 13 remove, 14 new document, 15 list with
//   pictures, 16 document list, 17 print, 18 take out of the selection,
//   19 smaller font, 20 larger font, 21 yesterday, 22 this month, 23 this week,
//   24 today, 25 search.
QList<QIcon> DrawActionImages();

inline constexpr int ActionImageCount = 26;
