#pragma once
// The program's icon, the same that the desktop entry names, carried inside
// the program so that its windows show it wherever it runs.
#include <QIcon>

QIcon ProgramIcon();
