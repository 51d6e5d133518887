#pragma once
// The run's percentage where Linux desktops show the progress of a program:
// its launcher entry, updated over the session bus (the launcher-entry API
// that docks and task managers read). Where there is no bus or no listener
// nothing happens.

// percent 0..100, shown.
void PublishProgress(int percent);
// No progress shown.
void ClearProgress();
