#pragma once
class TfrmMain;
// Creates the overview, report and message windows, hidden, in this order.
void InitForms(TfrmMain& main);
