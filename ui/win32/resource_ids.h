// Resource numbers of varnelle.exe (and of the test program, which carries
// the same resources). Used by the .rc file and the code alike.
#pragma once

// The first icon is the program's icon in Explorer and the task bar.
#define VARNELLE_ICON_PADLOCK 1
#define VARNELLE_ICON_KEY_TILE 2
