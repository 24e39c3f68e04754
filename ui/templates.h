// The dialog templates of the program, as data.
#ifndef PELUMO_UI_TEMPLATES_H
#define PELUMO_UI_TEMPLATES_H

#include "ui/winsys/winsys.h"

extern const winsys::DialogTemplate kAboutTemplate;         // 100
extern const winsys::DialogTemplate kMainTemplate;          // 102
extern const winsys::DialogTemplate kAddCategoryTemplate;   // 129
extern const winsys::DialogTemplate kEditCategoryTemplate;  // 130
extern const winsys::DialogTemplate kAddWordTemplate;       // 131
extern const winsys::DialogTemplate kEditWordTemplate;      // 132

// The About box's version line, built from the one version definition.
extern const char kVersionText[];

// The string resource of that number, or "" when there is none.
const char* LoadString(int id);

#endif
