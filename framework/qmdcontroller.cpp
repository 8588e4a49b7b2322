/*
 * Presents a QmdModel through a QObject. Reads take the read lock and forward to the direct
 * interface; each request method opens a request through QmdRequestGuard around one model call and
 * returns its id. Model signals are caught on the emitting thread into a queue, each marked with
 * the model that sent it, and relayed later through a queued call, dropping those of a replaced
 * model. Item changes are noted as they happen and followed up just before the request ends.
 * Bindings tie object properties to watched keys: finished requests refresh the properties, and
 * notify signals write edits back.
 */
#include "qmdcontroller.h"

#include "qmdlockannotations.h"
#include "qmdmodel.h"
#include "qmdreadlocker.h"
#include "qmdrequestguard.h"
#include "qmdrequestlocker.h"

#include <QDebug>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// bind passes all three, so an earlier binding of the same property is forgotten, its fallback
// restored and its notify signal cut before the new one is made.
const QmdController::UnbindActions AllUnbindActions(QmdController::UnbindForget
                                                    | QmdController::UnbindRestore
                                                    | QmdController::UnbindDisconnect);

// The arguments of a model signal, by type, into its queued form (a signal
// carries at most one of each kind; requestFinished's last int is its status).
void fill(QmdModelSignalQueue::Signal &signal, bool on)
{
    // The fold expression in setModel calls one of these per signal argument, chosen by type;
    // fields without a matching argument keep their defaults.
    signal.on = on;
}
void fill(QmdModelSignalQueue::Signal &signal, const QString &text)
{
    signal.text = text;
}
void fill(QmdModelSignalQueue::Signal &signal, const QmdIndex &parent)
{
    signal.parent = parent;
}
void fill(QmdModelSignalQueue::Signal &signal, const QmdItemIdList &ids)
{
    signal.ids = ids;
}
void fill(QmdModelSignalQueue::Signal &signal, const QStringList &keys)
{
    signal.keys = keys;
}
void fill(QmdModelSignalQueue::Signal &signal, QmdRequestId rid)
{
    signal.rid = rid;
}
void fill(QmdModelSignalQueue::Signal &signal, Qmd::RequestFlags flags)
{
    signal.flags = flags;
}
void fill(QmdModelSignalQueue::Signal &signal, int status)
{
    signal.status = status;
}

// A request opened directly on the model, begun on first use and ended on
// every path out of the scope.
class LazyModelRequest
{
public:
    // Holds the target only; no request is open until begin.
    explicit LazyModelRequest(QmdDirectModelInterface *target)
        : m_target(target)
    {
    }
    ~LazyModelRequest()
    {
        // Ends only a request this object began, so a scope that wrote nothing opens and ends
        // none.
        if (m_begun)
            m_target->endRequest();
    }
    LazyModelRequest(const LazyModelRequest &) = delete;
    LazyModelRequest &operator=(const LazyModelRequest &) = delete;

    void begin(QmdRequestId rid, Qmd::RequestFlags flags, const QString &text)
    {
        // Later calls are ignored: the first caller's id, flags and text hold for every write in
        // the scope.
        if (m_begun)
            return;
        m_target->beginRequest(rid, flags, text);
        m_begun = true;
    }

private:
    QmdDirectModelInterface *m_target;
    bool m_begun = false;
};

// Writes a property only with a value it can take: an invalid QVariant would
// make Qt store a default-constructed value instead of refusing. A name the
// object does not have is not written either (Qt would make it a dynamic
// property, and the binding would start making requests from it).
void writeProperty(QObject *obj, const QByteArray &name, const QVariant &value)
{
    // E.g. a binding whose fallback is an invalid QVariant leaves the property untouched when it
    // is restored.
    if (!value.isValid())
        return;
    if (obj->metaObject()->indexOfProperty(name.constData()) < 0 && !obj->dynamicPropertyNames().contains(name))
        return;
    // Equal values are not written, so the object gets no set call for a value it already shows.
    if (obj->property(name.constData()) != value)
        obj->setProperty(name.constData(), value);
}

} // namespace

QmdController::QmdController(QObject *parent)
    : QObject(parent)
    , QmdDirectModelInterface(nullptr)
{
}

QmdController::~QmdController() = default;

void QmdController::setModel(QmdModel *newModel)
{
    // Every connection from the old model to this controller is cut before switching, so the old
    // model can no longer add to the queue or the pending changes.
    if (QmdModel *old = model())
        disconnect(old, nullptr, this, nullptr);
    {
        // The switch and the clearing happen under one request lock, so no request sees the new
        // model with the old bookkeeping.
        QmdRequestLocker lock(this);
        QmdDirectModelInterface::setModel(newModel);
        // Bookkeeping of the old model's requests would only match
        // unrelated requests of the new one.
        m_pendingUpdates.clear();
        m_undoRedoRequestIds.clear();
        m_pendingChanges.clear();
        m_writtenBack.clear();
    }
    // What the old model sent and was not relayed yet is dropped.
    m_modelSignals.clear();
    if (newModel) {
        typedef QmdModelSignalQueue Q;
        const QmdModel *origin = newModel;
        // queue(kind) makes a handler for any signal's arguments: it fills one queued Signal
        // through the fill overloads, marks it with the new model as origin and hands it to
        // queueModelSignal.
        const auto queue = [this, origin](Q::Kind kind) {
            return [this, origin, kind](auto... args) {
                Q::Signal signal;
                signal.kind = kind;
                signal.origin = origin;
                (fill(signal, args), ...);
                queueModelSignal(std::move(signal));
            };
        };
        // Direct connections run the handler on whichever thread emits, and it only queues; the
        // relay itself happens later through a queued call on the controller's thread.
        connect(newModel, &QmdModel::atCleanStateChanged, this, queue(Q::AtCleanStateChanged), Qt::DirectConnection);
        connect(newModel, &QmdModel::canRedoChanged, this, queue(Q::CanRedoChanged), Qt::DirectConnection);
        connect(newModel, &QmdModel::canUndoChanged, this, queue(Q::CanUndoChanged), Qt::DirectConnection);
        connect(newModel, &QmdModel::redoTextChanged, this, queue(Q::RedoTextChanged), Qt::DirectConnection);
        connect(newModel, &QmdModel::undoTextChanged, this, queue(Q::UndoTextChanged), Qt::DirectConnection);
        // The ids and keys overloads are told apart with qOverload and queue as distinct kinds.
        connect(newModel, qOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>(&QmdModel::itemsChanged),
                this, queue(Q::IdsChanged), Qt::DirectConnection);
        connect(newModel, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdModel::itemsChanged),
                this, queue(Q::KeysChanged), Qt::DirectConnection);
        connect(newModel, qOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>(&QmdModel::itemsRemoved),
                this, queue(Q::IdsRemoved), Qt::DirectConnection);
        connect(newModel, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdModel::itemsRemoved),
                this, queue(Q::KeysRemoved), Qt::DirectConnection);
        connect(newModel, &QmdModel::rootChanged, this, queue(Q::RootChanged), Qt::DirectConnection);
        connect(newModel, qOverload<QmdRequestId, Qmd::RequestFlags, int>(&QmdModel::requestFinished), this,
                queue(Q::RequestFinished), Qt::DirectConnection);
        // Noted as they happen, on the thread of the request and under its
        // lock, and followed up when the request ends.
        connect(newModel, qOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>(&QmdModel::itemsChanged),
                this, [this](const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid) {
                    // Fields in order: parent, ids, rid, removed flag, keys; an empty keys list
                    // makes runFollowUps treat the note as an id change.
                    m_pendingChanges.append({parent, idList, rid, false, QStringList()});
                }, Qt::DirectConnection);
        connect(newModel, qOverload<const QmdIndex &, const QmdItemIdList &, QmdRequestId>(&QmdModel::itemsRemoved),
                this, [this](const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid) {
                    m_pendingChanges.append({parent, idList, rid, true, QStringList()});
                }, Qt::DirectConnection);
        // Only id changes, id removals and key changes are noted; key removals are relayed but get
        // no follow-up.
        connect(newModel, qOverload<const QmdIndex &, const QStringList &, QmdRequestId>(&QmdModel::itemsChanged),
                this, [this](const QmdIndex &parent, const QStringList &keys, QmdRequestId rid) {
                    m_pendingChanges.append({parent, QmdItemIdList(), rid, false, keys});
                }, Qt::DirectConnection);
    }
    // reset refreshes every bound object from the new model and then emits modelReset.
    reset();
}

// ---- Reads ----

int QmdController::undoRedoLimit() const
{
    // Each read holds the read lock only around the one call it forwards; the same pattern runs
    // through the reads below.
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::undoRedoLimit();
}

int QmdController::undoRedoCount() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::undoRedoCount();
}

bool QmdController::isAtCleanState() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::isAtCleanState();
}

bool QmdController::canRedo() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::canRedo();
}

bool QmdController::canUndo() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::canUndo();
}

QString QmdController::redoText() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::redoText();
}

QString QmdController::undoText() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::undoText();
}

bool QmdController::isValid(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::isValid(index);
}

QmdIndex QmdController::index(const QString &key, const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::index(key, parent);
}

QmdIndex QmdController::index(QmdItemId id, const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::index(id, parent);
}

QmdIndex QmdController::parent(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::parent(index);
}

bool QmdController::hasChildren(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::hasChildren(index);
}

QmdIndexList QmdController::childIndexes(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::childIndexes(index);
}

Qmd::ContainerType QmdController::type(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::type(index);
}

QVariant QmdController::data(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::data(index);
}

QVariant QmdController::data(const QString &key, const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::data(key, parent);
}

QVariant QmdController::data(QmdItemId id, const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::data(id, parent);
}

QList<QVariant> QmdController::childData(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::childData(index);
}

QList<QVariant> QmdController::values(const QStringList &keys, const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::values(keys, parent);
}

quint64 QmdController::changeStamp() const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::changeStamp();
}

QmdItemIdList QmdController::ids(const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::ids(parent);
}

QStringList QmdController::keys(const QmdIndex &parent) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::keys(parent);
}

bool QmdController::exists(const QmdIndex &index) const
{
    QmdReadLocker lock(this);
    return QmdDirectModelInterface::exists(index);
}

QList<QmdRequestId> QmdController::undoRedoRequestIds() const
{
    QmdReadLocker lock(this);
    // A copy of the ids of undo and redo requests not yet finished; receivedRequestFinished
    // removes each one.
    return m_undoRedoRequestIds;
}

// ---- Lock hooks: nothing to lock in the single-threaded controller ----

void QmdController::lockForDirectRead() const {}
void QmdController::unlockForDirectRead() const {}
void QmdController::lockForRequest() const {}
void QmdController::unlockForRequest() const {}

// ---- Request plumbing ----

QmdRequestId QmdController::newRequestId()
{
    // Zero is never issued, since it means no id to requestId and no open step to the bound edits;
    // the counter wraps from the maximum back to 1. E.g. a last id of 0 or the maximum gives 1, a
    // last id of 7 gives 8.
    if (m_lastRequestId == 0 || m_lastRequestId == std::numeric_limits<QmdRequestId>::max())
        m_lastRequestId = 1;
    else
        ++m_lastRequestId;
    return m_lastRequestId;
}

// Ids here are only counted up, so there is nothing to give back.
void QmdController::releaseRequestId(QmdRequestId)
{
}

void QmdController::setLastRequestId(QmdRequestId rid)
{
    // The next newRequestId then returns rid + 1, or 1 when rid is 0 or the maximum.
    m_lastRequestId = rid;
}

QmdRequestId QmdController::requestId(const QmdRequestOptions &options)
{
    // A nonzero id from the caller is used as it is, so several requests can share one id; zero
    // asks for a fresh one.
    return options.rid != 0 ? options.rid : newRequestId();
}

QmdRequestId QmdController::beginRequest(const QmdRequestOptions &options)
{
    const QmdRequestId rid = requestId(options);
    beginRequest(rid, options.flags, options.text);
    return rid;
}

void QmdController::beginRequest(QmdRequestId rid, Qmd::RequestFlags flags, const QString &text)
{
    // The request lock is taken before the model request begins and stays held until endRequest; a
    // throw from the model releases it here, since no endRequest would follow.
    lockForRequest();
    try {
        QmdDirectModelInterface::beginRequest(rid, flags, text);
    } catch (...) {
        unlockForRequest();
        throw;
    }
    // A recorded request closes every open bound edit step except one under the same id, so a
    // later edit of a bound object starts a new step.
    if (!(flags & Qmd::NoUndoHistory))
        closeBoundEditSteps(rid);
}

void QmdController::endRequest(QmdRequestId)
{
    // Unlocks on every way out, including a throw from the model's endRequest.
    struct Unlock
    {
        const QmdController *controller;
        ~Unlock() { controller->unlockForRequest(); }
    } unlock{this};
    // Follow-ups run before the model request ends and still under its lock, so any changes they
    // make are made while it is open.
    runFollowUps();
    QmdDirectModelInterface::endRequest();
}

void QmdController::runFollowUps()
{
    // Ends are reached from destructors: nothing may leave here by throwing.
    while (!m_pendingChanges.isEmpty()) {
        // Taken one at a time from the front: a follow-up that changes the model appends new
        // notes, and this same loop handles them before the request ends.
        const PendingChange change = m_pendingChanges.takeFirst();
        try {
            if (change.removed)
                followUpItemsRemoved(change.parent, change.idList, change.rid);
            else if (!change.keys.isEmpty())
                followUpItemsChanged(change.parent, change.keys, change.rid);
            else
                followUpItemsChanged(change.parent, change.idList, change.rid);
        } catch (const std::exception &e) {
            // A failed follow-up is logged and the remaining ones still run.
            qWarning().noquote() << "QmdController: follow-up failed:" << e.what();
        } catch (...) {
            qWarning().noquote() << "QmdController: follow-up failed";
        }
    }
}

// The three follow-up hooks do nothing by default; each noted change reaches one of them.
void QmdController::followUpItemsChanged(const QmdIndex &, const QmdItemIdList &, QmdRequestId)
{
}

void QmdController::followUpItemsRemoved(const QmdIndex &, const QmdItemIdList &, QmdRequestId)
{
}

void QmdController::followUpItemsChanged(const QmdIndex &, const QStringList &, QmdRequestId)
{
}

// ---- Requests ----

QmdRequestId QmdController::requestSetUndoRedoLimit(int limit)
{
    // Marked NoUndoHistory, so changing the limit is not recorded as a step of the history.
    QmdRequestGuard request(this, QmdRequestOptions(Qmd::NoUndoHistory, tr("Undo/Redo Limit")));
    QmdDirectModelInterface::setUndoRedoLimit(limit);
    return request.rid();
}

QmdRequestId QmdController::requestMarkAsCleanState()
{
    QmdRequestGuard request(this, QmdRequestOptions(Qmd::NoUndoHistory, tr("Mark Clean State")));
    QmdDirectModelInterface::markAsCleanState();
    return request.rid();
}

QmdRequestId QmdController::requestRedo()
{
    QmdRequestGuard request(this, QmdRequestOptions(Qmd::NoUndoHistory, tr("Redo")));
    // The id is listed before the model redoes anything, so undoRedoRequestIds already names it
    // while the redo's signals are relayed; it is dropped when the request finishes.
    m_undoRedoRequestIds.append(request.rid());
    // Zero matches no open step, since ids are never 0, so every bound edit step ends and the next
    // edit after the redo starts a new one.
    closeBoundEditSteps(0);
    QmdDirectModelInterface::redo();
    return request.rid();
}

QmdRequestId QmdController::requestUndo()
{
    QmdRequestGuard request(this, QmdRequestOptions(Qmd::NoUndoHistory, tr("Undo")));
    m_undoRedoRequestIds.append(request.rid());
    // As for redo, every bound edit step ends, so an edit after the undo is not joined to a step
    // from before it.
    closeBoundEditSteps(0);
    QmdDirectModelInterface::undo();
    return request.rid();
}

QmdRequestId QmdController::requestAddData(const QList<QVariant> &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    // Each request below follows one pattern: the guard holds a request open for the scope of one
    // model call, and its id is returned to the caller.
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::addData(data, parent);
    return request.rid();
}

QmdRequestId QmdController::requestAddData(const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::addData(data, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(const QHash<QmdIndex, QVariant> &pairs,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(pairs);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(const QHash<QString, QVariant> &pairs, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(pairs, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(const QHash<QmdItemId, QVariant> &pairs, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(pairs, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(QmdItemId id, const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(id, data, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(const QString &key, const QVariant &data, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(key, data, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetData(const QmdIndex &index, const QVariant &data,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setData(index, data);
    return request.rid();
}

QmdRequestId QmdController::requestSetRoot(const QVariant &data, const QmdRequestOptions &options)
{
    // The root is addressed by a default-constructed index; requestSetRootType does the same for
    // types.
    return requestSetData(QmdIndex(), data, options);
}

QmdRequestId QmdController::requestSetDataIfInvalid(const QString &key, const QVariant &fallbackData,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setDataIfInvalid(key, fallbackData, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetDataIfInvalid(QmdItemId id, const QVariant &fallbackData,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setDataIfInvalid(id, fallbackData, parent);
    return request.rid();
}

QmdRequestId QmdController::requestAddTypes(const QList<Qmd::ContainerType> &types, const QmdIndex &parent,
                                            const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::addTypes(types, parent);
    return request.rid();
}

QmdRequestId QmdController::requestAddType(Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::addType(type, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdIndex, Qmd::ContainerType> &pairs,
                                            const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setTypes(pairs);
    return request.rid();
}

QmdRequestId QmdController::requestSetTypes(const QHash<QString, Qmd::ContainerType> &pairs, const QmdIndex &parent,
                                            const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setTypes(pairs, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetTypes(const QHash<QmdItemId, Qmd::ContainerType> &pairs, const QmdIndex &parent,
                                            const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setTypes(pairs, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetType(QmdItemId id, Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setType(id, type, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetType(const QString &key, Qmd::ContainerType type, const QmdIndex &parent,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setType(key, type, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetType(const QmdIndex &index, Qmd::ContainerType type,
                                           const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setType(index, type);
    return request.rid();
}

QmdRequestId QmdController::requestSetRootType(Qmd::ContainerType type, const QmdRequestOptions &options)
{
    return requestSetType(QmdIndex(), type, options);
}

QmdRequestId QmdController::requestSetTypeIfInvalid(const QString &key, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setTypeIfInvalid(key, fallbackType, parent);
    return request.rid();
}

QmdRequestId QmdController::requestSetTypeIfInvalid(QmdItemId id, Qmd::ContainerType fallbackType,
                                                    const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::setTypeIfInvalid(id, fallbackType, parent);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(const QmdIndexList &indexes, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(indexes);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(const QStringList &keys, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(keys, parent);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(const QmdItemIdList &idList, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(idList, parent);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(const QmdIndex &index, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(index);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(const QString &key, const QmdIndex &parent,
                                          const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(key, parent);
    return request.rid();
}

QmdRequestId QmdController::requestRemove(QmdItemId id, const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::remove(id, parent);
    return request.rid();
}

QmdRequestId QmdController::requestClear(const QmdIndex &parent, const QmdRequestOptions &options)
{
    QmdRequestGuard request(this, options);
    QmdDirectModelInterface::clear(parent);
    return request.rid();
}

// ---- Reset and relays ----

void QmdController::reset()
{
    // Objects are refreshed first, so modelReset is seen with properties already current.
    Reset();
    emit modelReset();
}

void QmdController::Reset()
{
    // uniqueKeys lists each object once however many properties it binds; QPointer lets a bound
    // object that is destroyed by a property write earlier in the loop be skipped.
    QList<QPointer<QObject>> objects;
    for (QObject *obj : bindingTable().uniqueKeys())
        objects.append(obj);
    for (const QPointer<QObject> &obj : objects) {
        if (obj)
            updateBoundObject(obj);
    }
}

bool QmdController::isFromCurrentModel() const
{
    // Write-backs are relayed by the controller itself, for the model it has
    // now (setModel drops those of the old one), and so are the model's
    // signals, marked with the model that sent them. A relay reached through
    // a connection of its own has its sender.
    if (m_relayingWriteBacks)
        return true;
    if (m_relayedOrigin)
        return m_relayedOrigin == model();
    // With no relay in progress, only a call reached from the current model's signals counts; a
    // plain call has no sender and is refused.
    const QObject *origin = sender();
    return origin && origin == model();
}

void QmdController::queueModelSignal(QmdModelSignalQueue::Signal signal)
{
    // The queued call runs deliverModelSignals later on the controller's thread, after the
    // emitting code has returned; it is posted only when push returns true.
    if (m_modelSignals.push(std::move(signal))) {
        QMD_POSTING_BEGIN();
        QMetaObject::invokeMethod(this, &QmdController::deliverModelSignals, Qt::QueuedConnection);
        QMD_POSTING_END();
    }
}

void QmdController::deliverModelSignals()
{
    // One at a time from the front: a relay that turns the event loop (a
    // dialog) lets a later delivery go on with the rest, in order.
    const int count = m_modelSignals.beginDelivery();
    for (int i = 0; i < count; ++i) {
        const std::optional<QmdModelSignalQueue::Signal> signal = m_modelSignals.takeFirst();
        if (!signal)
            break;
        deliverModelSignal(*signal);
    }
}

void QmdController::deliverModelSignal(const QmdModelSignalQueue::Signal &signal)
{
    // The signal's origin is set for its relay and the previous one put back afterwards, so a
    // delivery nested inside a relay does not leave its origin behind.
    const QScopedValueRollback<const QmdModel *> relay(m_relayedOrigin, signal.origin);
    typedef QmdModelSignalQueue Q;
    switch (signal.kind) {
    case Q::AtCleanStateChanged:
        receivedAtCleanStateChanged(signal.on, signal.rid);
        break;
    case Q::CanRedoChanged:
        receivedCanRedoChanged(signal.on, signal.rid);
        break;
    case Q::CanUndoChanged:
        receivedCanUndoChanged(signal.on, signal.rid);
        break;
    case Q::RedoTextChanged:
        receivedRedoTextChanged(signal.text, signal.rid);
        break;
    case Q::UndoTextChanged:
        receivedUndoTextChanged(signal.text, signal.rid);
        break;
    case Q::IdsChanged:
        receivedItemsChanged(signal.parent, signal.ids, signal.rid);
        break;
    case Q::KeysChanged:
        receivedItemsChanged(signal.parent, signal.keys, signal.rid);
        break;
    case Q::IdsRemoved:
        receivedItemsRemoved(signal.parent, signal.ids, signal.rid);
        break;
    case Q::KeysRemoved:
        receivedItemsRemoved(signal.parent, signal.keys, signal.rid);
        break;
    case Q::RootChanged:
        receivedRootChanged(signal.rid);
        break;
    case Q::RequestFinished:
        receivedRequestFinished(signal.rid, signal.flags, signal.status);
        break;
    }
}

void QmdController::receivedAtCleanStateChanged(bool atCleanState, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit atCleanStateChanged(atCleanState, rid);
}

void QmdController::receivedCanRedoChanged(bool canRedo, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit canRedoChanged(canRedo, rid);
}

void QmdController::receivedCanUndoChanged(bool canUndo, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit canUndoChanged(canUndo, rid);
}

void QmdController::receivedRedoTextChanged(const QString &redoText, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit redoTextChanged(redoText, rid);
}

void QmdController::receivedUndoTextChanged(const QString &undoText, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit undoTextChanged(undoText, rid);
}

void QmdController::receivedItemsChanged(const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit itemsChanged(parent, idList, rid);
}

void QmdController::receivedItemsChanged(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    if (!isFromCurrentModel())
        return;
    emit itemsChanged(parent, keys, rid);
    // Key changes also mark the bound objects watching those keys, which are refreshed when
    // request rid finishes; id changes mark none.
    updateBoundObjectsForChange(parent, keys, rid);
}

void QmdController::receivedItemsRemoved(const QmdIndex &parent, const QmdItemIdList &idList, QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit itemsRemoved(parent, idList, rid);
}

void QmdController::receivedItemsRemoved(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    if (!isFromCurrentModel())
        return;
    emit itemsRemoved(parent, keys, rid);
    // Removed keys mark watchers the same way, so their properties are worked out again when the
    // request finishes.
    updateBoundObjectsForChange(parent, keys, rid);
}

void QmdController::receivedRootChanged(QmdRequestId rid)
{
    if (isFromCurrentModel())
        emit rootChanged(rid);
}

void QmdController::receivedRequestFinished(QmdRequestId rid, Qmd::RequestFlags, int status)
{
    if (!isFromCurrentModel())
        return;
    // Objects are collected under the read lock and written outside it, through QPointer, since
    // writing a property may run code that destroys the object or calls back into the controller.
    QList<QPointer<QObject>> objects;
    {
        QmdReadLocker lock(this);
        const QList<QObject *> pending = m_pendingUpdates.values(rid);
        // The QSet gives each object once even if it was marked more than once for this id.
        for (QObject *obj : QSet<QObject *>(pending.cbegin(), pending.cend()))
            objects.append(obj);
    }
    for (const QPointer<QObject> &obj : objects) {
        if (obj)
            updateBoundObject(obj);
    }
    // Bound objects are refreshed before requestFinished is emitted, so its listeners see the new
    // property values.
    emit requestFinished(rid, status);
    // The id's bookkeeping is dropped last, under the request lock.
    QmdRequestLocker lock(this);
    m_pendingUpdates.remove(rid);
    releaseRequestId(rid);
    m_undoRedoRequestIds.removeOne(rid);
}

// ---- Write-backs ----

void QmdController::writeBack(const QStringList &keys, const QList<QVariant> &values, const QmdIndex &parent)
{
    QmdRequestLocker lock(this);
    // When setValuesQuietly returns false, nothing is recorded or announced for these keys.
    if (!QmdDirectModelInterface::setValuesQuietly(keys, values, parent))
        return;
    QStringList &written = m_writtenBack[parent];
    if (written.isEmpty()) {
        written = keys; // shared, not copied
    } else if (written != keys) {
        // Keys are merged without repeats. E.g. written [x, y] then [y, z] gives [x, y, z];
        // repeats inside a first list are removed when announced.
        for (const QString &key : keys) {
            if (!written.contains(key))
                written.append(key);
        }
    }
    // One announcement is posted per batch; write-backs until it runs only add keys.
    if (!m_writeBackAnnouncing) {
        m_writeBackAnnouncing = true;
        QMD_POSTING_BEGIN();
        QMetaObject::invokeMethod(this, &QmdController::announceWriteBacks, Qt::QueuedConnection);
        QMD_POSTING_END();
    }
}

void QmdController::announceWriteBacks()
{
    QHash<QmdIndex, QStringList> written;
    {
        QmdRequestLocker lock(this);
        // Swapped out under the lock with the flag cleared, so a write-back arriving during the
        // announcement starts a new batch and posts its own call.
        written.swap(m_writtenBack);
        m_writeBackAnnouncing = false;
    }
    if (written.isEmpty())
        return;
    // The whole batch shares one fresh id and is relayed as if the model had sent it.
    const QmdRequestId rid = newRequestId();
    // The flag lets isFromCurrentModel accept these relays, which have no sender; EndRelay clears
    // it on every way out.
    m_relayingWriteBacks = true;
    struct EndRelay
    {
        bool &relaying;
        ~EndRelay() { relaying = false; }
    } endRelay{m_relayingWriteBacks};
    for (auto it = written.begin(); it != written.end(); ++it) {
        QStringList &keys = it.value();
        std::sort(keys.begin(), keys.end()); // listings are sorted, as the model's are
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // Emits itemsChanged per parent and marks the bound objects watching those keys under rid.
        receivedItemsChanged(it.key(), keys, rid);
    }
    // Finishing rid refreshes those objects, emits requestFinished with status 0 and drops the
    // id's bookkeeping.
    receivedRequestFinished(rid, Qmd::NoUndoHistory, 0);
}

// ---- Binding service ----

void QmdController::bind(QObject *obj, const char *property, const char *notifySignal,
                         const WatchMap &watches, const QVariant &fallbackValue,
                         const QVariant &mixedValue, const QString &label, Qmd::RequestFlags flags)
{
    // A null object or property name binds nothing.
    if (!obj || !property)
        return;
    // Any earlier binding of the same property is removed first, so through bind one property has
    // at most one binding.
    unbind(obj, property, AllUnbindActions);

    Binding binding;
    binding.propertyName = property;
    binding.notifySignal = notifySignal;
    binding.watches = watches;
    binding.fallbackValue = fallbackValue;
    binding.mixedValue = mixedValue;
    binding.label = label;
    binding.flags = flags;

    bool hadBinding = false;
    {
        QmdRequestLocker lock(this);
        // Read after the unbind, so it tells whether other properties of the object are still
        // bound; only an object without bindings needs its destroyed connection made.
        hadBinding = m_bindings.contains(obj);
        m_bindings.insert(obj, binding);
        for (auto it = watches.cbegin(); it != watches.cend(); ++it)
            m_watchers[it.key()].insert(obj);
    }
    // Writes the current value and connects the notify signal, outside the lock.
    updateBoundObject(obj, property);
    if (!hadBinding) {
        connect(obj, &QObject::destroyed, this, qOverload<QObject *>(&QmdController::unbindForDeletion),
                Qt::UniqueConnection);
    }
}

void QmdController::bindKey(QObject *obj, const char *property, const char *notifySignal,
                            const QString &key, const QmdIndex &parent,
                            const QVariant &fallbackValue, const QVariant &mixedValue,
                            const QString &label, Qmd::RequestFlags flags)
{
    // One watched key under one parent.
    WatchMap watches;
    watches.insert(parent, QStringList(key));
    bind(obj, property, notifySignal, watches, fallbackValue, mixedValue, label, flags);
}

QMultiHash<QObject *, QmdController::Binding> QmdController::bindingTable() const
{
    // Returned by value, so callers can iterate it while bindings change.
    QmdReadLocker lock(this);
    return m_bindings;
}

QList<QmdController::Binding> QmdController::boundObjects(QObject *obj) const
{
    QmdReadLocker lock(this);
    return m_bindings.values(obj);
}

// The value a binding shows for the document as it is now. Runs under the
// read lock.
QVariant QmdController::boundValue(const Binding &binding) const
{
    // The first watched entry sets the value; any later entry that differs returns mixedValue at
    // once, and a missing entry reads as an invalid QVariant. E.g. a=5, b=5 gives 5; a=5, b=6
    // gives mixedValue.
    bool first = true;
    bool firstIsPlain = false;
    QVariant value;
    for (auto it = binding.watches.cbegin(); it != binding.watches.cend(); ++it) {
        for (const QString &key : it.value()) {
            const QmdIndex entry = QmdDirectModelInterface::index(key, it.key());
            const bool found = entry.isValid();
            const QVariant current = found ? QmdDirectModelInterface::data(entry) : QVariant();
            if (first) {
                value = current;
                firstIsPlain = found && QmdDirectModelInterface::type(entry) == Qmd::NoContainer;
                first = false;
            } else if (current != value) {
                return binding.mixedValue;
            }
        }
    }
    // No watched keys, or a first entry that is missing or a container, give fallbackValue; only
    // the first entry's kind is checked. E.g. a and b both missing compare equal and give the
    // fallback.
    if (first || !firstIsPlain)
        return binding.fallbackValue;
    return value;
}

// Whether the watched entries hold different values. Runs under a lock.
bool QmdController::showsMixedValue(const Binding &binding) const
{
    // Unlike boundValue it ignores whether entries exist or are containers; only the values are
    // compared.
    bool first = true;
    QVariant value;
    for (auto it = binding.watches.cbegin(); it != binding.watches.cend(); ++it) {
        for (const QString &key : it.value()) {
            const QVariant current = QmdDirectModelInterface::data(QmdDirectModelInterface::index(key, it.key()));
            if (first) {
                value = current;
                first = false;
            } else if (current != value) {
                return true;
            }
        }
    }
    return false;
}

void QmdController::updateBoundObject(QObject *obj, const char *objProperty)
{
    if (!obj)
        return;
    // Values are worked out under the read lock and written after it is released.
    QList<QPair<Binding, QVariant>> writes;
    {
        QmdReadLocker lock(this);
        for (auto it = m_bindings.constFind(obj); it != m_bindings.cend() && it.key() == obj; ++it) {
            // A null objProperty refreshes every binding of the object.
            if (objProperty && it->propertyName != objProperty)
                continue;
            writes.append(qMakePair(it.value(), boundValue(it.value())));
        }
    }
    for (const auto &write : writes) {
        const Binding &binding = write.first;
        const QByteArray &signal = binding.notifySignal;
        if (!signal.isEmpty()) {
            // The notify signal is cut while writing, so the controller's own write does not come
            // back through onBoundObjectSignalled as an edit to store.
            bool connected = false;
            {
                QmdRequestLocker lock(this);
                connected = m_connectedNotifySignals.contains(obj, signal);
                if (connected)
                    m_connectedNotifySignals.remove(obj, signal);
            }
            if (connected)
                disconnect(obj, signal.constData(), this, SLOT(onBoundObjectSignalled()));
        }
        writeProperty(obj, binding.propertyName, write.second);
        // With UniqueConnection, connect fails when the connection already exists, and the record
        // is added only when absent, so m_connectedNotifySignals holds each object and signal at
        // most once.
        if (!signal.isEmpty()
            && connect(obj, signal.constData(), this, SLOT(onBoundObjectSignalled()), Qt::UniqueConnection)) {
            QmdRequestLocker lock(this);
            if (!m_connectedNotifySignals.contains(obj, signal))
                m_connectedNotifySignals.insert(obj, signal);
        }
    }
}

void QmdController::onBoundObjectSignalled()
{
    QObject *obj = sender();
    // The whole write-back runs under the request lock, taken before the id is chosen.
    QmdRequestLocker lock(this);
    if (!obj || !m_bindings.contains(obj))
        return;
    const auto edit = m_boundEdits.find(obj);
    const bool inEdit = edit != m_boundEdits.end();
    // Inside a bound edit with an open step, the writes join that step's id; otherwise a fresh id
    // is taken, used up even when nothing is written.
    const QmdRequestId rid = inEdit && edit.value() != 0 ? edit.value() : newRequestId();
    bool wroteStep = false;
    const QList<Binding> bindings = m_bindings.values(obj);
    for (const Binding &binding : bindings) {
        const QVariant value = obj->property(binding.propertyName.constData());
        if (!value.isValid())
            continue;
        // A property still showing the mixed marker over differing entries
        // was not edited to that value.
        if (binding.mixedValue.isValid() && value == binding.mixedValue && showsMixedValue(binding))
            continue;
        // Each binding opens its own model request, only once some entry differs, and ends it
        // after its last parent; all of them share rid.
        LazyModelRequest request(this);
        for (auto it = binding.watches.cbegin(); it != binding.watches.cend(); ++it) {
            const QmdIndex &parent = it.key();
            // A parent whose container is gone must not stand for the root.
            if (parent != QmdIndex() && !parent.isValid())
                continue;
            // Only keys whose stored value differs are written. E.g. keys a=1 and b=2 with the
            // property at 2 write a only.
            QHash<QString, QVariant> pairs;
            for (const QString &key : it.value()) {
                const QmdIndex entry = QmdDirectModelInterface::index(key, parent);
                const QVariant current = entry.isValid() ? QmdDirectModelInterface::data(entry) : QVariant();
                if (current != value)
                    pairs.insert(key, value);
            }
            if (pairs.isEmpty())
                continue;
            request.begin(rid, binding.flags, binding.label);
            QmdDirectModelInterface::setData(pairs, parent);
            // Only a recorded write counts as a step; writes of a binding marked NoUndoHistory
            // leave the edit bookkeeping as it is.
            wroteStep = wroteStep || !(binding.flags & Qmd::NoUndoHistory);
        }
    }
    if (!wroteStep)
        return;
    // Other objects' open steps end here, and the edited object keeps rid so its next signal
    // during the edit joins this step.
    closeBoundEditSteps(rid);
    if (inEdit)
        m_boundEdits.insert(obj, rid);
}

void QmdController::beginBoundEdit(QObject *obj)
{
    QmdRequestLocker lock(this);
    // Zero marks an open edit with no step yet; objects without a binding are not entered.
    if (obj && m_bindings.contains(obj))
        m_boundEdits.insert(obj, 0);
}

void QmdController::endBoundEdit(QObject *obj)
{
    QmdRequestLocker lock(this);
    // Ends the edit; the next signal from the object takes a fresh id.
    m_boundEdits.remove(obj);
}

bool QmdController::isInBoundEdit(QObject *obj) const
{
    QmdReadLocker lock(this);
    return m_boundEdits.contains(obj);
}

void QmdController::closeBoundEditSteps(QmdRequestId rid)
{
    // Every step not under rid is closed by resetting it to zero; with rid 0 all close, since no
    // issued id is 0.
    for (auto it = m_boundEdits.begin(); it != m_boundEdits.end(); ++it) {
        if (it.value() != rid)
            it.value() = 0;
    }
}

void QmdController::updateBoundObjectsForChange(const QmdIndex &parent, const QStringList &keys, QmdRequestId rid)
{
    QmdReadLocker lock(this);
    const auto watchers = m_watchers.constFind(parent);
    if (watchers == m_watchers.cend())
        return;
    // An object is marked at most once per id, and only if one of its bindings watches one of the
    // changed keys under this parent.
    for (QObject *obj : watchers.value()) {
        if (m_pendingUpdates.contains(rid, obj))
            continue;
        for (auto it = m_bindings.constFind(obj); it != m_bindings.cend() && it.key() == obj; ++it) {
            const auto watched = it->watches.constFind(parent);
            if (watched == it->watches.cend())
                continue;
            const bool touched = std::any_of(watched->cbegin(), watched->cend(),
                                             [&keys](const QString &key) { return keys.contains(key); });
            if (touched) {
                m_pendingUpdates.insert(rid, obj);
                // One matching binding is enough: the refresh covers all of the object's bindings.
                break;
            }
        }
    }
}

void QmdController::unbind(QObject *obj, const char *objProperty, UnbindActions actions)
{
    if (!obj)
        return;
    // The tables change under the request lock; disconnects and property writes happen after it is
    // released.
    QList<Binding> restores;
    QList<QByteArray> signalsToCut;
    bool cutDestroyed = false;
    {
        QmdRequestLocker lock(this);
        QList<Binding> matching;
        QList<Binding> remaining;
        for (auto it = m_bindings.constFind(obj); it != m_bindings.cend() && it.key() == obj; ++it) {
            if (!objProperty || it->propertyName == objProperty)
                matching.append(it.value());
            else
                remaining.append(it.value());
        }
        // Nothing bound for the property means nothing to do, not even a restore.
        if (matching.isEmpty())
            return;

        if (actions & UnbindDisconnect) {
            // The destroyed connection is cut only when no other property of the object stays
            // bound.
            cutDestroyed = remaining.isEmpty();
            for (const Binding &binding : matching) {
                const QByteArray &signal = binding.notifySignal;
                if (signal.isEmpty() || !m_connectedNotifySignals.contains(obj, signal))
                    continue;
                // Another binding of the object may still need the signal.
                const bool shared = std::any_of(remaining.cbegin(), remaining.cend(),
                                                [&signal](const Binding &b) { return b.notifySignal == signal; });
                if (!shared) {
                    m_connectedNotifySignals.remove(obj, signal);
                    signalsToCut.append(signal);
                }
            }
        }
        if (actions & UnbindRestore)
            restores = matching;
        if (actions & UnbindForget) {
            // Forgetting any property ends the object's bound edit as well.
            m_boundEdits.remove(obj);
            for (auto it = m_bindings.find(obj); it != m_bindings.end() && it.key() == obj;) {
                if (!objProperty || it->propertyName == objProperty)
                    it = m_bindings.erase(it);
                else
                    ++it;
            }
            forgetWatches(obj, matching, remaining);
        }
    }

    for (const QByteArray &signal : signalsToCut)
        disconnect(obj, signal.constData(), this, SLOT(onBoundObjectSignalled()));
    if (cutDestroyed)
        disconnect(obj, &QObject::destroyed, this, qOverload<QObject *>(&QmdController::unbindForDeletion));
    if (!restores.isEmpty()) {
        // Signals are blocked while the fallbacks are written, so the restore reaches no receiver
        // as an edit, and the earlier blocking state is put back after.
        const bool wasBlocked = obj->blockSignals(true);
        for (const Binding &binding : restores)
            writeProperty(obj, binding.propertyName, binding.fallbackValue);
        obj->blockSignals(wasBlocked);
    }
}

// Drops the object from the watcher sets of the parents only the forgotten
// bindings watched, and from the pending refreshes once nothing of it is
// bound. Runs under the request lock.
void QmdController::forgetWatches(QObject *obj, const QList<Binding> &forgotten, const QList<Binding> &remaining)
{
    for (const Binding &binding : forgotten) {
        for (auto it = binding.watches.cbegin(); it != binding.watches.cend(); ++it) {
            const QmdIndex &parent = it.key();
            // A parent still watched by a remaining binding keeps the object in its watcher set.
            const bool stillWatched = std::any_of(remaining.cbegin(), remaining.cend(),
                                                  [&parent](const Binding &b) { return b.watches.contains(parent); });
            if (stillWatched)
                continue;
            auto watchers = m_watchers.find(parent);
            if (watchers == m_watchers.end())
                continue;
            watchers->remove(obj);
            // An emptied set is erased, so updateBoundObjectsForChange finds no entry for that
            // parent.
            if (watchers->isEmpty())
                m_watchers.erase(watchers);
        }
    }
    if (remaining.isEmpty()) {
        for (auto it = m_pendingUpdates.begin(); it != m_pendingUpdates.end();) {
            if (it.value() == obj)
                it = m_pendingUpdates.erase(it);
            else
                ++it;
        }
    }
}

void QmdController::unbind(const QObjectList &objs, UnbindActions actions)
{
    // Each object is unbound whole, all of its properties at once.
    for (QObject *obj : objs)
        unbind(obj, nullptr, actions);
}

void QmdController::unbindForDeletion(QObject *obj)
{
    // Forget only: destroyed is emitted from QObject's destructor after the object's own class has
    // been torn down, so no fallback is written into it.
    unbind(obj, nullptr, UnbindForget);
    // The object's connections die with it; its records must not make a
    // later object at the same address look connected.
    QmdRequestLocker lock(this);
    m_connectedNotifySignals.remove(obj);
}

void QmdController::unbindForDeletion(const QObjectList &objs)
{
    for (QObject *obj : objs)
        unbindForDeletion(obj);
}
