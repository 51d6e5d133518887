#pragma once
// What leaving at once needs on Windows beyond the shared notes: a file
// held open without delete sharing keeps its folder from being removed, so
// the held tool file is noted too, and closed before the folder goes.
#include <windows.h>

// The tool file's handle while it is held, null for none.
void NoteHeldToolFile(HANDLE file);
// The private folder's mark while it is held, null for none.
void NotePrivateFolderMark(HANDLE mark);
