/*
 * Each call leaves Running by compare-exchange, so whichever of cancelling and passing comes first
 * wins.
 */
#include "Platform/Tasks/Progress.h"

namespace Tasks {

void Progress::cancel()
{
    State running = Running;
    if (!m_state.compare_exchange_strong(running, Cancelled))
        return;
    if (m_stop)
        m_stop();
}

bool Progress::passPointOfNoReturn()
{
    State running = Running;
    if (m_state.compare_exchange_strong(running, PastPointOfNoReturn)) {
        pointOfNoReturnPassed();
        return true;
    }
    // The failed exchange loaded the current state into running.
    return running == PastPointOfNoReturn;
}

} // namespace Tasks
