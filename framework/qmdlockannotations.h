#ifndef QMDLOCKANNOTATIONS_H
#define QMDLOCKANNOTATIONS_H

// ThreadSanitizer does not see inside Qt's (uninstrumented) locks; these
// hooks tell it where such a lock is taken and released. Outside a
// ThreadSanitizer build they do nothing.
//
// QMD_POSTING_BEGIN/END go round a call that posts an event to another
// thread and runs no code of ours (a queued signal or invocation without
// arguments): Qt keeps the posted events in a list under its own lock, and
// the copies it makes there through the C library would be taken for races.
// What a post hands over must travel under a lock of ours.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#define QMD_LOCK_ACQUIRED(lock) __tsan_acquire(lock)
#define QMD_LOCK_RELEASING(lock) __tsan_release(lock)
#define QMD_POSTING_BEGIN() __tsan_ignore_thread_begin()
#define QMD_POSTING_END() __tsan_ignore_thread_end()
#else
#define QMD_LOCK_ACQUIRED(lock) static_cast<void>(lock)
#define QMD_LOCK_RELEASING(lock) static_cast<void>(lock)
#define QMD_POSTING_BEGIN() static_cast<void>(0)
#define QMD_POSTING_END() static_cast<void>(0)
#endif

#endif // QMDLOCKANNOTATIONS_H
