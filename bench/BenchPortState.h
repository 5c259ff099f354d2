#pragma once

#include <QString>

// Where one port of the bench stands. A unit is worked on once as long as it stays plugged in: the
// port keeps its PASS or FAIL while the same unit is there and waits again once it has gone, so that
// the next unit plugged in, even into the same socket, is worked on in its turn.
class BenchPortState
{
public:
    enum class State {
        Waiting, // no unit, or one not seen yet
        Working, // a unit is being commissioned
        Passed,  // the unit there now passed
        Failed,  // the unit there now failed
    };

    State state() const { return m_state; }

    // The port was looked at and holds the unit named by unitId (its adapter and the device behind it).
    // True when that unit is to be worked on now: the port then counts as working.
    bool unitSeen(const QString &unitId);
    // The port was looked at and holds no unit. A unit under way stays under way: its work ends by
    // itself, failing on the lost line.
    void noUnitSeen();
    // The work on the unit ended.
    void unitEnded(bool passed);

private:
    State m_state = State::Waiting;
    QString m_unitId; // the unit worked on or done, while it stays
};
