/*
 * Keeps model signals in push order behind one mutex; push asks for a delivery only once after
 * each beginDelivery, and the delivery then empties the queue with takeFirst.
 */
#include "qmdmodelsignalqueue.h"

#include <QMutexLocker>

#include <utility>

bool QmdModelSignalQueue::push(Signal signal)
{
    QMutexLocker locker(&m_mutex);
    m_signals.append(std::move(signal));
    if (m_deliveryAsked)
        return false;
    m_deliveryAsked = true;
    return true;
}

int QmdModelSignalQueue::beginDelivery()
{
    QMutexLocker locker(&m_mutex);
    // Cleared before the signals are taken, so a signal pushed during this delivery asks for a
    // delivery of its own rather than waiting unseen.
    m_deliveryAsked = false;
    return int(m_signals.size());
}

std::optional<QmdModelSignalQueue::Signal> QmdModelSignalQueue::takeFirst()
{
    QMutexLocker locker(&m_mutex);
    if (m_signals.isEmpty())
        return std::nullopt;
    return m_signals.takeFirst();
}

void QmdModelSignalQueue::clear()
{
    QMutexLocker locker(&m_mutex);
    m_signals.clear();
}
