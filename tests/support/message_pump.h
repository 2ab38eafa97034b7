// Message pumps for tests on the message core, each waiting its own way: handle what is queued
// and return; run the thread's loop until a condition holds; or dispatch and serve what other
// threads send until a condition holds.
#pragma once

#include <functional>

namespace qxtest {

// Handles what is queued now (translated and dispatched), then returns.
void Pump();

// Runs the calling thread's message loop (GetMessageW, which on the GTK backend waits in the
// GLib main context) until pred holds or timeoutMs passed; returns pred(). A thread timer brings
// the loop round to look at pred at least every 10 ms.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);
// Runs the loop as PumpUntil does for ms milliseconds.
void PumpFor(int ms);

// Dispatches the queued messages and serves those other threads send, until done holds; false
// when timeoutMs (below 0: no limit) passes first.
bool DispatchUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace qxtest
