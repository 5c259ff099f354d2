#include "bench/BenchPortState.h"

bool BenchPortState::unitSeen(const QString &unitId)
{
    // Another unit in the place of the one done (swapped between two looks) is a unit of its own.
    if (m_state == State::Working || (m_state != State::Waiting && unitId == m_unitId))
        return false;
    m_state = State::Working;
    m_unitId = unitId;
    return true;
}

void BenchPortState::noUnitSeen()
{
    if (m_state == State::Working)
        return;
    m_state = State::Waiting;
    m_unitId.clear();
}

void BenchPortState::unitEnded(bool passed)
{
    m_state = passed ? State::Passed : State::Failed;
}
