#ifndef UNSHAREDCOPY_H
#define UNSHAREDCOPY_H

#include <QList>

// A copy of a list that a lock guards, sharing no data with it, for a reader
// that looks at the copy after letting the lock go. A shared copy would race,
// for ThreadSanitizer, with the guarded list's next change in place: Qt
// decides that a list is no longer shared from a relaxed read of its count,
// which orders nothing.
template <typename T>
QList<T> unsharedCopy(const QList<T> &list)
{
    return QList<T>(list.cbegin(), list.cend());
}

#endif // UNSHAREDCOPY_H
