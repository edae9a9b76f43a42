#pragma once

#include <QString>

#include "DateTime.h"
#include "Strings.h"

// ---- text helpers ----

// ---- date helpers ----
