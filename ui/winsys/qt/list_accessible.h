// What a screen reader sees of an owner-drawn list: a table of one column,
// named by its template, with one item per entry in list order, each the
// cell of its row. An item's name is the
// first text the dialog draws for it and its description the second; both
// are taken from a drawing of the item made on request, the same drawing a
// paint asks for, and nothing of it is kept. An item the dialog draws no
// text for (a record that cannot be read) has empty texts.
#ifndef PELUMO_UI_WINSYS_QT_LIST_ACCESSIBLE_H
#define PELUMO_UI_WINSYS_QT_LIST_ACCESSIBLE_H

#include <QString>

namespace winsys::qt {

class OwnerDrawList;

// Makes the lists answer through the interfaces below; once per process.
void InstallListAccessibility();

// The texts the dialog draws for item `index` now: first and second text.
struct ItemTexts {
    QString first;
    QString second;
};
ItemTexts ReadItemTexts(OwnerDrawList& list, int index);

// Tell an assistive technology, when one listens, what changed: the
// selection moved from `old` to `current` (-1: none); the list took the
// focus; the entries were removed, so that items handed out before no
// longer stand for entries.
void AnnounceSelection(OwnerDrawList* list, int old, int current);
void AnnounceFocus(OwnerDrawList* list);
void AnnounceReset(OwnerDrawList* list);

}  // namespace winsys::qt

#endif
