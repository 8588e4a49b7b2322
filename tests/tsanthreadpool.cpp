// Linked into every program of the ThreadSanitizer build, and only there.
//
// Qt's raster engine and its image conversions share large fills among the
// threads of Qt's global pool. The pool's threads keep their lists under
// Qt's own locks, inside the uninstrumented library: ThreadSanitizer sees
// neither the locks nor a function name to suppress what it reports there.
// A pool of one thread shares those lists with no other pool thread; what the
// caller hands that thread is named in tsan.supp.

#include <QCoreApplication>
#include <QThreadPool>

namespace {

void keepOnePoolThread()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepOnePoolThread)
