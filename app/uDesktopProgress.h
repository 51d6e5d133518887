#pragma once
// The run's percentage where the desktop shows the progress of a program: on
// Linux its launcher entry, updated over the session bus (the launcher-entry
// API that docks and task managers read); on Windows the window's button on
// the taskbar. Where neither is there, nothing happens.
class QWidget;

// percent 0..100, shown for window's program.
void PublishProgress(QWidget* window, int percent);
// No progress shown.
void ClearProgress(QWidget* window);
