// Millisecond tick counts and sleeping.
//
// GetTickCount64 is monotonic (CLOCK_MONOTONIC). Tests can replace it with a clock that moves
// only when they say so: while the test clock is on, window timers become due by that clock
// alone, and advancing it wakes every message queue so that due timers fire at the next pump.
#pragma once

#include "platform/win32/types.h"

ULONGLONG GetTickCount64();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

void EnableTestClock(ULONGLONG startMs);
void AdvanceTestClock(ULONGLONG ms);
void DisableTestClock();
bool IsTestClockEnabled();
