#include "Platform/Tasks/Progress.h"

namespace Tasks {

void Progress::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (m_stop)
        m_stop();
}

} // namespace Tasks
