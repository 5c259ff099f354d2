#include "bench/BenchPortState.h"

bool BenchPortState::unitSeen(const QString &unitId)
{
    // Another unit in the place of the one done (swapped between two looks) is a unit of its own.
    if (m_state == State::Working || (m_state != State::Waiting && unitId == m_unitId))
        return false;
    m_state = State::Working;
    m_unitId = unitId;
    m_reason.clear();
    return true;
}

void BenchPortState::noUnitSeen()
{
    if (m_state == State::Working)
        return;
    m_state = State::Waiting;
    m_unitId.clear();
    m_reason.clear();
}

void BenchPortState::unitEnded(bool passed, const QString &reason)
{
    m_state = passed ? State::Passed : State::Failed;
    m_reason = passed ? QString() : reason;
}

QString BenchPortState::word(State state)
{
    switch (state) {
    case State::Waiting: return QStringLiteral("waiting");
    case State::Working: return QStringLiteral("working");
    case State::Passed: return QStringLiteral("PASS");
    case State::Failed: break;
    }
    return QStringLiteral("FAIL");
}
