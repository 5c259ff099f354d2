#pragma once

#include <QEventLoop>

// Sleeps in a nested event loop until the condition holds. Window events, timers and the ports' and
// processes' notifications are handled meanwhile; each of them wakes the loop to test the condition
// again, so no wake-up of its own is needed.
template<typename Condition>
void sleepUntil(Condition done)
{
    QEventLoop loop;
    while (!done())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}
