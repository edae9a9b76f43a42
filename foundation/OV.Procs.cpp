#include "OV.Procs.h"

// ---- text helpers ----

// ---- date helpers ----
