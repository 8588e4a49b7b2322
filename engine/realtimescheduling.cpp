/*
 * Puts the calling thread under SCHED_FIFO at the policy's minimum priority plus the rank, so
 * Output runs at min+9.
 */
#include "realtimescheduling.h"

#include <pthread.h>
#include <sched.h>

namespace RealtimeScheduling {

bool request(Rank rank)
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + int(rank);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

} // namespace RealtimeScheduling
