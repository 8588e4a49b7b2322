#ifndef QMDMODELSIGNALQUEUE_H
#define QMDMODELSIGNALQUEUE_H

#include "qmdindex.h"
#include "qmdtypes.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

class QmdModel;

// A model's signals on their way to a controller, in the order the model gave
// them, from whichever thread gave them. One request can change a thousand
// records (a drag of a thousand nodes); as queued connections each of those
// signals cost a posted event and a wake-up of the controller's event loop.
// Here the first signal of a burst asks for one delivery, and the delivery
// takes them all in turn.
class QmdModelSignalQueue
{
public:
    enum Kind {
        AtCleanStateChanged,
        CanRedoChanged,
        CanUndoChanged,
        RedoTextChanged,
        UndoTextChanged,
        IdsChanged,
        KeysChanged,
        IdsRemoved,
        KeysRemoved,
        RootChanged,
        RequestFinished
    };

    struct Signal
    {
        Kind kind = RootChanged;
        // The model that emitted it: a delivery drops what a detached model sent.
        const QmdModel *origin = nullptr;
        QmdIndex parent;
        QmdItemIdList ids;
        QStringList keys;
        QString text;
        QmdRequestId rid = 0;
        bool on = false;
        Qmd::RequestFlags flags;
        int status = 0;
    };

    // Appends the signal; true when no delivery is on its way yet, and the
    // caller is to ask for one.
    bool push(Signal signal);
    // Begins a delivery: the number of signals it takes, at most. Signals
    // pushed from here on ask for a delivery of their own.
    int beginDelivery();
    // The oldest signal, or none.
    std::optional<Signal> takeFirst();
    void clear();

private:
    QMutex m_mutex;
    QList<Signal> m_signals;
    bool m_deliveryAsked = false;
};

#endif // QMDMODELSIGNALQUEUE_H
