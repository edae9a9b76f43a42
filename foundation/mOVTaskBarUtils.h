#pragma once

#include "gui/Taskbar.h"

// Sets the taskbar progress state (TBPF_*) and value of the application object's window. That
// window has no taskbar button here, so nothing shows; no failure ever reaches the caller.
void SetTaskbarProgress(int State, int Completed, int Total) noexcept;
