#pragma once

#include <functional>

// The one QApplication that widget tests need. GoogleTest's own main runs the tests; a test file
// installs the application beside it with
//     static const bool qtApp = QtTestApplication::Install();
// and the application lives from before the first test to after the last.
namespace QtTestApplication {

// Registers the application's environment once per executable; returns true so that it can
// initialise a static.
bool Install();

// Runs fn just before the application object goes away (last registered, first run): for what
// must be released while the application still exists, such as shared top-level widgets.
void AtExit(std::function<void()> fn);

} // namespace QtTestApplication
