#pragma once

#include <functional>

#include <QString>

// Once the event loop turns, checks the modal message box then open: its text is shown
// literally (plain text), exactly as given, and OK closes it. `seen` is set when a box was there.
void CheckNextBoxShowsLiterally(const QString& shown, bool& seen);

class QMessageBox;

// Runs fn on the next message box, once it is open; gives up after a few seconds.
void OnNextBox(std::function<void(QMessageBox* box)> fn);
