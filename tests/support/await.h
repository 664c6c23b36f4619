#pragma once
// Kept for the tests that include it by this name; the helper itself lives in wait.h.
#include "tests/support/wait.h"
