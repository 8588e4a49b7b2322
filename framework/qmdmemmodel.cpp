/*
 * An in-memory tree model whose containers are heap items of two kinds: one keyed by numeric ids
 * (IntDict) and one keyed by strings (StrDict). They are stored inside QVariants as
 * SpecialItemStar and registered in m_live with a growing serial, so an index holding a stale
 * pointer is recognised. Reads go from an index through target, valueAt and containerAt to the
 * value it names. Changes are wrapped in commands that pushCommand files in the undo list, merging
 * them with the previous step of the same request, and then runs; the commands call storeEntries
 * and removeEntries, which change the maps and emit itemsChanged or itemsRemoved. Undo and redo
 * move steps between the two lists while tracking a clean marker. Undo state signals come from
 * comparing against a snapshot taken before each change.
 */
#include "qmdmemmodel.h"

#include "qmdcommand.h"

#include <QMap>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <type_traits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Containers released at once from which freed memory is handed back.
const qsizetype releasedContainersToTrim = 1000;

// Only on glibc; elsewhere this does nothing. malloc_trim(0) asks the allocator to give free heap
// memory back to the system, keeping no padding.
void trimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Large blocks (a file's bytes, the lists of a large container's keys) are
// mapped apart from the heap and unmapped when freed. The allocator would
// otherwise raise its threshold for them to the size of the largest block
// freed so far, place the next ones in the heap among a document's small
// pieces, and a heap grown around them cannot shrink again: each load of a
// document would leave the process larger.
void keepLargeBlocksOutOfHeap()
{
#ifdef __GLIBC__
    // The static makes the setting happen once per process, on the first model built. Setting the
    // threshold explicitly also stops glibc from raising it dynamically.
    static const bool set = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    Q_UNUSED(set)
#endif
}

} // namespace

namespace {

// QHash iteration order is arbitrary, so the keys are sorted to give callers and signals a stable
// order: ids {7, 2, 5} come back as {2, 5, 7}.
template <typename Key, typename Value>
QList<Key> sortedKeys(const QHash<Key, Value> &hash)
{
    QList<Key> keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <typename Key, typename Value>
QList<Key> sortedKeys(const QMap<Key, Value> &map)
{
    // QMap already keeps its keys in order, so no sort is needed.
    return map.keys();
}

} // namespace

QmdMemModel::QmdMemModel(QObject *parent)
    : QmdModel(parent)
{
    // The stamp counter is shared by all models, so even an empty model gets a stamp no other
    // model has.
    stampChange();
    keepLargeBlocksOutOfHeap();
    // Registered under its name so that QVariant can carry the container pointer as its own type,
    // which itemOf and isContainer test for.
    qRegisterMetaType<SpecialItemStar>("QmdMemModel::SpecialItemStar");
}

QmdMemModel::QmdMemModel(Qmd::ContainerType rootType, QObject *parent)
    : QmdMemModel(parent)
{
    // The root container gets a null own index, so parent() of its entries yields the null index
    // that target() reads as the root.
    m_root = createContainer(rootType, QmdIndex());
}

// The redo steps are destroyed before the undo steps, and both before the tree, so every command
// goes while m_live and the containers are still intact.
QmdMemModel::~QmdMemModel()
{
    for (auto &command : m_redoList)
        command.reset();
    m_redoList.clear();
    for (auto &command : m_undoList)
        command.reset();
    m_undoList.clear();
    release(m_root);
    m_root = QVariant();
}

// ---------------------------------------------------------------------------
// Lookups

QmdMemModel::SpecialItem *QmdMemModel::itemOf(const QVariant &value)
{
    // Only a QVariant holding exactly SpecialItemStar counts as a container. Any other value, an
    // invalid QVariant included, yields null.
    if (value.metaType() != QMetaType::fromType<SpecialItemStar>())
        return nullptr;
    return value.value<SpecialItemStar>();
}

bool QmdMemModel::isContainer(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<SpecialItemStar>();
}

bool QmdMemModel::isValid(const QmdIndex &index) const
{
    // An index issued by another model is never valid here.
    if (index.model() != this)
        return false;
    // An entry index carries its container's pointer and serial. A pointer no longer in m_live, or
    // one whose address now belongs to a newer container with a different serial, makes the index
    // invalid before anything dereferences it.
    if (index.internalPointer()) {
        const auto it = m_live.constFind(static_cast<const SpecialItem *>(index.internalPointer()));
        if (it == m_live.constEnd() || it.value() != index.internalId())
            return false;
    }
    // Id 0 and the empty key name no entry, so an index with neither is invalid even when its
    // container is live.
    return index.id() != 0 || !index.key().isEmpty();
}

QmdMemModel::Target QmdMemModel::target(const QmdIndex &index) const
{
    // Only a model-less index, such as the default QmdIndex, addresses the root. An index from
    // another model fails isValid and so addresses nothing.
    if (!index.model())
        return Target::Root;
    if (!index.internalPointer() || !isValid(index))
        return Target::Nothing;
    return Target::Entry;
}

const QVariant *QmdMemModel::valueAt(const QmdIndex &index) const
{
    switch (target(index)) {
    case Target::Root:
        // This may point at an invalid QVariant when the root was cleared.
        return &m_root;
    case Target::Nothing:
        return nullptr;
    case Target::Entry:
        break;
    }
    const auto *item = static_cast<const SpecialItem *>(index.internalPointer());
    // The container's kind decides which part of the index is looked up: the id for IntDict, the
    // key otherwise. A missing entry gives null, which differs from a stored invalid value.
    if (item->type == Qmd::IntDict) {
        const auto &items = static_cast<const IntDictSpecialItem *>(item)->items;
        const auto it = items.constFind(index.id());
        return it == items.constEnd() ? nullptr : &it.value();
    }
    const auto &items = static_cast<const StrDictSpecialItem *>(item)->items;
    const auto it = items.constFind(index.key());
    return it == items.constEnd() ? nullptr : &it.value();
}

QmdMemModel::SpecialItem *QmdMemModel::containerAt(const QmdIndex &index, Qmd::ContainerType type) const
{
    // The result is non-null only when the index names a container of the requested kind. A plain
    // value, a missing entry or the other kind all give null.
    const QVariant *value = valueAt(index);
    SpecialItem *item = value ? itemOf(*value) : nullptr;
    return item && item->type == type ? item : nullptr;
}

QmdIndex QmdMemModel::entryIndex(QmdItemId id, SpecialItem *item) const
{
    // The container's serial is embedded so that isValid can later tell whether it is still the
    // same container. An item not in m_live gets serial 0, and its indexes fail isValid.
    return createIndex(id, item, m_live.value(item));
}

QmdIndex QmdMemModel::entryIndex(const QString &key, SpecialItem *item) const
{
    return createIndex(key, item, m_live.value(item));
}

QmdMemModel::ContainerRef QmdMemModel::refOf(SpecialItem *item) const
{
    // A ContainerRef lets a holder keep a container without keeping it alive. resolve later
    // returns the pointer only while that very container, matched by serial, is still registered.
    return ContainerRef{item, m_live.value(item)};
}

QmdMemModel::SpecialItem *QmdMemModel::resolve(const ContainerRef &ref) const
{
    const auto it = m_live.constFind(ref.item);
    return it != m_live.constEnd() && it.value() == ref.serial ? ref.item : nullptr;
}

bool QmdMemModel::exists(const QmdIndex &index) const
{
    const QVariant *value = valueAt(index);
    // An entry exists whenever it is found, even if it stores an invalid QVariant. The root exists
    // only while it holds a valid value, so a cleared model reports false.
    return value && (target(index) == Target::Entry || value->isValid());
}

QmdIndex QmdMemModel::index(const QString &key, const QmdIndex &parent) const
{
    auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict));
    // The empty key is never stored, so it is refused before the lookup. A non-null result always
    // names an existing entry.
    if (!item || key.isEmpty() || !item->items.contains(key))
        return QmdIndex();
    return entryIndex(key, item);
}

QmdIndex QmdMemModel::index(QmdItemId id, const QmdIndex &parent) const
{
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    // Id 0 is never stored, so it is refused the same way.
    if (!item || id == 0 || !item->items.contains(id))
        return QmdIndex();
    return entryIndex(id, item);
}

QmdIndex QmdMemModel::parent(const QmdIndex &index) const
{
    if (target(index) != Target::Entry)
        return QmdIndex();
    // Each container keeps the index under which it is stored in its parent. For entries of the
    // root this is the null index.
    return static_cast<const SpecialItem *>(index.internalPointer())->index;
}

bool QmdMemModel::hasChildren(const QmdIndex &index) const
{
    // Plain values and missing entries have no children.
    if (auto *item = containerAt(index, Qmd::IntDict))
        return !static_cast<IntDictSpecialItem *>(item)->items.isEmpty();
    if (auto *item = containerAt(index, Qmd::StrDict))
        return !static_cast<StrDictSpecialItem *>(item)->items.isEmpty();
    return false;
}

QmdIndexList QmdMemModel::childIndexes(const QmdIndex &index) const
{
    QmdIndexList result;
    if (auto *item = containerAt(index, Qmd::IntDict)) {
        // Children come back in key order, so views see the same sequence each time.
        for (QmdItemId id : sortedKeys(static_cast<IntDictSpecialItem *>(item)->items))
            result.append(entryIndex(id, item));
    } else if (auto *item = containerAt(index, Qmd::StrDict)) {
        for (const QString &key : sortedKeys(static_cast<StrDictSpecialItem *>(item)->items))
            result.append(entryIndex(key, item));
    }
    return result;
}

QVariant QmdMemModel::data(const QmdIndex &index) const
{
    const QVariant *value = valueAt(index);
    // Containers are not exposed as data: a container entry reads as an invalid QVariant, the same
    // as a missing one.
    if (!value || isContainer(*value))
        return QVariant();
    return *value;
}

QVariant QmdMemModel::data(const QString &key, const QmdIndex &parent) const
{
    return valueIn(containerAt(parent, Qmd::StrDict), key);
}

QList<QVariant> QmdMemModel::data(const QString &key, const QmdItemIdList &ids, const QmdIndex &parent) const
{
    QList<QVariant> values;
    values.reserve(ids.size());
    const auto *item = static_cast<const IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    // Reads one key from each record of an IntDict, one result slot per id. A slot is invalid when
    // the id is missing, holds a plain value or an IntDict, or lacks the key. With ids {3, 9}
    // where only 3 exists, the result is {value, invalid}.
    for (QmdItemId id : ids) {
        const auto it = item ? item->items.constFind(id) : QmdIdEntries::const_iterator();
        const SpecialItem *child = item && it != item->items.constEnd() ? itemOf(it.value()) : nullptr;
        values.append(child && child->type == Qmd::StrDict ? valueIn(child, key) : QVariant());
    }
    return values;
}

QList<QVariant> QmdMemModel::values(const QStringList &keys, const QmdIndex &parent) const
{
    const SpecialItem *item = containerAt(parent, Qmd::StrDict);
    QList<QVariant> values;
    values.reserve(keys.size());
    for (const QString &key : keys)
        values.append(valueIn(item, key));
    return values;
}

QVariant QmdMemModel::valueIn(const SpecialItem *item, const QString &key)
{
    if (!item)
        return QVariant();
    // Callers pass a StrDict or null, and the cast relies on that. Container values are hidden, as
    // in data().
    const auto &items = static_cast<const StrDictSpecialItem *>(item)->items;
    const auto it = items.constFind(key);
    return it == items.constEnd() || isContainer(it.value()) ? QVariant() : it.value();
}

Qmd::ContainerType QmdMemModel::containerType(const QmdIndex &index) const
{
    const QVariant *value = valueAt(index);
    const SpecialItem *item = value ? itemOf(*value) : nullptr;
    return item ? item->type : Qmd::NoContainer;
}

QmdItemIdList QmdMemModel::ids(const QmdIndex &parent) const
{
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    return item ? sortedKeys(item->items) : QmdItemIdList();
}

QStringList QmdMemModel::keys(const QmdIndex &parent) const
{
    auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict));
    return item ? sortedKeys(item->items) : QStringList();
}

// ---------------------------------------------------------------------------
// Containers and ids

QVariant QmdMemModel::createContainer(Qmd::ContainerType type, const QmdIndex &ownIndex)
{
    SpecialItem *item = nullptr;
    // Any type other than the two dictionary kinds creates nothing and gives an invalid QVariant.
    if (type == Qmd::IntDict)
        item = new IntDictSpecialItem(ownIndex, this);
    else if (type == Qmd::StrDict)
        item = new StrDictSpecialItem(ownIndex, this);
    else
        return QVariant();
    // Serials only grow, so a container allocated at a freed address gets a serial different from
    // its predecessor, and old indexes stay invalid.
    m_live.insert(item, ++m_lastSerial);
    return QVariant::fromValue<SpecialItemStar>(item);
}

void QmdMemModel::release(const QVariant &value)
{
    SpecialItem *item = itemOf(value);
    // Removal from m_live comes first, which makes a second release of the same value a no-op.
    // Nested containers are freed recursively before the item itself is deleted.
    if (!item || !m_live.remove(item))
        return;
    if (item->type == Qmd::IntDict) {
        for (const QVariant &child : std::as_const(static_cast<IntDictSpecialItem *>(item)->items))
            release(child);
    } else {
        for (const QVariant &child : std::as_const(static_cast<StrDictSpecialItem *>(item)->items))
            release(child);
    }
    delete item;
}

void QmdMemModel::setItemIdLimit(QmdItemId limit)
{
    // A limit below 1 is raised to 1, so ids always range over 1 to the limit.
    m_itemIdLimit = std::max<QmdItemId>(limit, 1);
}

QmdItemId QmdMemModel::registerNewItemId(IntDictSpecialItem *item)
{
    return nextFreeId(item, QmdItemIdSet());
}

QmdItemId QmdMemModel::nextFreeId(IntDictSpecialItem *item, const QmdItemIdSet &pending)
{
    if (!item)
        return 0;
    // The search starts after the last id handed out and wraps to 1 once at the limit, skipping
    // ids already stored or pending in this batch. With limit 5, lastId 4 and ids {5, 1} stored, 5
    // is taken and equals the limit, so the search wraps; 1 is taken, and 2 is returned. Reaching
    // the limit a second time means every id is used, and 0 is returned.
    bool wrapped = item->lastId >= m_itemIdLimit;
    QmdItemId candidate = wrapped ? 1 : item->lastId + 1;
    while (item->items.contains(candidate) || pending.contains(candidate)) {
        if (candidate >= m_itemIdLimit) {
            if (wrapped) {
                qDebug("registerNewItemId: item IDs have been exhausted for the given hash");
                return 0;
            }
            wrapped = true;
            candidate = 1;
        } else {
            ++candidate;
        }
    }
    // lastId advances within a batch, so the next call continues after this id. newItemIds
    // restores it afterwards.
    item->lastId = candidate;
    return candidate;
}

// ---------------------------------------------------------------------------
// Storing and removing entries (run by the commands)

template <typename Key, typename Item>
void QmdMemModel::storeEntries(Item *item, const QmdIndex &parent, const QHash<Key, QVariant> &values,
                               QList<QVariant> *displaced)
{
    // Containers stored at keys about to be overwritten are removed first, which emits
    // itemsRemoved for them. Their old values are collected in removed and handed out through
    // displaced rather than released here; the caller decides what becomes of them.
    stampChange();
    const QList<Key> keys = sortedKeys(values);
    QList<Key> replacedContainers;
    for (const Key &key : keys) {
        const auto it = item->items.constFind(key);
        if (it != item->items.constEnd() && isContainer(it.value()))
            replacedContainers.append(key);
    }
    QHash<Key, QVariant> removed;
    removeEntries(item, parent, replacedContainers, &removed);
    QList<Key> changed;
    for (const Key &key : keys) {
        if (key == Key()) // id 0 or the empty key
            continue;
        if constexpr (std::is_same_v<Item, IntDictSpecialItem>)
            item->lastId = key;
        auto it = item->items.find(key);
        if (it != item->items.end()) {
            // A replaced plain value goes back to the caller through displaced instead of being
            // lost.
            if (displaced)
                displaced->append(it.value());
            it.value() = values.value(key);
        } else {
            item->items.insert(key, values.value(key));
        }
        changed.append(key);
    }
    if (displaced)
        displaced->append(removed.values());
    if (!changed.isEmpty())
        emit itemsChanged(parent, changed, requestId());
}

template <typename Key, typename Item>
QList<Key> QmdMemModel::removeEntries(Item *item, const QmdIndex &parent, const QList<Key> &keys,
                                      QHash<typename QList<Key>::value_type, QVariant> *removed)
{
    stampChange();
    QList<Key> kept;
    // Keys not present are skipped, so a key listed twice is removed and reported once. Removed
    // values go out through removed and are not released here.
    for (const Key &key : keys) {
        auto it = item->items.find(key);
        if (it == item->items.end())
            continue;
        if (removed)
            removed->insert(key, it.value());
        item->items.erase(it);
        kept.append(key);
    }
    if (!kept.isEmpty())
        emit itemsRemoved(parent, kept, requestId());
    // Returns the keys actually removed, in the order they were listed.
    return kept;
}

// Explicit instantiations for both container kinds, since the template bodies live only in this
// file.
template void QmdMemModel::storeEntries(IntDictSpecialItem *, const QmdIndex &, const QHash<QmdItemId, QVariant> &,
                                        QList<QVariant> *);
template void QmdMemModel::storeEntries(StrDictSpecialItem *, const QmdIndex &, const QHash<QString, QVariant> &,
                                        QList<QVariant> *);
template QmdItemIdList QmdMemModel::removeEntries(IntDictSpecialItem *, const QmdIndex &, const QmdItemIdList &,
                                                  QHash<QmdItemId, QVariant> *);
template QStringList QmdMemModel::removeEntries(StrDictSpecialItem *, const QmdIndex &, const QStringList &,
                                                QHash<QString, QVariant> *);

namespace {

// Whether a tree's entries hold a child tree. A tree of plain values may
// share its entries with others (element states do): walking it with
// mutable iterators would copy them.
template <typename Items>
bool holdsTrees(const Items &items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const QVariant &value) { return QmdTree::treeOf(value); });
}

} // namespace

QVariant QmdMemModel::adoptTree(QmdTree &tree, const QmdIndex &ownIndex)
{
    const QVariant container = createContainer(tree.type(), ownIndex);
    SpecialItem *item = itemOf(container);
    // createContainer gives null for NoContainer, so both branches are skipped and an invalid
    // QVariant is returned.
    if (auto *intItem = item && item->type == Qmd::IntDict ? static_cast<IntDictSpecialItem *>(item) : nullptr) {
        intItem->items = std::move(tree.ids());
        if (!intItem->items.isEmpty())
            intItem->lastId = intItem->items.lastKey();
        adoptChildren(intItem->items, item);
    } else if (auto *strItem = item ? static_cast<StrDictSpecialItem *>(item) : nullptr) {
        strItem->items = std::move(tree.keys());
        adoptChildren(strItem->items, item);
    }
    return container;
}

template <typename Key>
void QmdMemModel::adoptChildren(QMap<Key, QVariant> &items, SpecialItem *item)
{
    if (!holdsTrees(items))
        return;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (QmdTree *child = QmdTree::treeOf(it.value())) {
            // Each child gets as its own index its key in this container, so parent() of its
            // entries leads back here. The child tree is deleted once its contents have been moved
            // out.
            it.value() = adoptTree(*child, entryIndex(it.key(), item));
            delete child;
        }
    }
}

void QmdMemModel::setTree(const QmdIndex &target, std::unique_ptr<QmdTree> tree)
{
    // A null tree, or one of type NoContainer, changes nothing.
    if (!tree || tree->type() == Qmd::NoContainer)
        return;
    switch (this->target(target)) {
    case Target::Root:
        recordSetRoot(adoptTree(*tree, QmdIndex()));
        // What building the tree used and let go is handed back too.
        trimHeap();
        return;
    case Target::Nothing:
        return;
    case Target::Entry:
        break;
    }
    // The entry need not exist yet: the adopted tree replaces whatever the entry holds, or creates
    // it.
    auto *item = static_cast<SpecialItem *>(target.internalPointer());
    if (item->type == Qmd::IntDict) {
        auto *intItem = static_cast<IntDictSpecialItem *>(item);
        recordSet(intItem, item->index,
                  QHash<QmdItemId, QVariant>{{target.id(), adoptTree(*tree, entryIndex(target.id(), item))}});
    } else {
        auto *strItem = static_cast<StrDictSpecialItem *>(item);
        recordSet(strItem, item->index,
                  QHash<QString, QVariant>{{target.key(), adoptTree(*tree, entryIndex(target.key(), item))}});
    }
}

void QmdMemModel::setTrees(const QHash<QmdItemId, QmdTree *> &trees, const QmdIndex &parent)
{
    // Every tree passed in is deleted here, including the skipped ones: a parent that is no
    // IntDict, id 0, null, or NoContainer.
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    QHash<QmdItemId, QVariant> values;
    for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
        if (item && it.key() != 0 && it.value() && it.value()->type() != Qmd::NoContainer) {
            values.insert(it.key(), adoptTree(*it.value(), entryIndex(it.key(), item)));
        }
        delete it.value();
    }
    // All accepted trees are stored in one recorded change.
    if (item && !values.isEmpty())
        recordSet(item, parent, values);
}

QmdItemIdList QmdMemModel::newItemIds(int count, const QmdIndex &parent)
{
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    QmdItemIdList ids;
    QmdItemIdSet pending;
    // Ids are computed as addData would compute them, and then lastId is put back, so two calls
    // with no store in between return the same ids. Fewer than count come back when the ids run
    // out.
    const QmdItemId lastId = item ? item->lastId : 0;
    for (int i = 0; item && i < count; ++i) {
        const QmdItemId id = nextFreeId(item, pending);
        if (id == 0)
            break;
        ids.append(id);
        pending.insert(id);
    }
    // Nothing is taken until the ids are stored.
    if (item)
        item->lastId = lastId;
    return ids;
}

void QmdMemModel::stampChange()
{
    static std::atomic<quint64> lastStamp{0};
    // fetch_add hands each model a distinct value even when called from several threads; relaxed
    // ordering is enough because only uniqueness matters.
    m_changeStamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void QmdMemModel::swapRoot(QVariant &value)
{
    stampChange();
    // The caller's value receives the previous root, which stays alive for the caller to keep or
    // release.
    std::swap(m_root, value);
    emit rootChanged(requestId());
}

// ---------------------------------------------------------------------------
// Change operations

template <typename Key>
QHash<Key, QVariant> QmdMemModel::withoutContainers(const QHash<Key, QVariant> &values)
{
    // Containers are made only by the model itself (setTypes, addTypes); a
    // container value handed in from outside would end up owned twice.
    // Values without containers, the usual case, are shared rather than copied.
    if (std::none_of(values.constBegin(), values.constEnd(), &QmdMemModel::isContainer))
        return values;
    QHash<Key, QVariant> result;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!isContainer(it.value()))
            result.insert(it.key(), it.value());
    }
    return result;
}

template <typename Key, typename Item>
void QmdMemModel::recordSet(Item *item, const QmdIndex &parent, const QHash<Key, QVariant> &values)
{
    if (requestFlags().testFlag(Qmd::NoUndoHistory)) {
        // Nothing to undo later: store at once, without a command to keep the
        // old values, and release what the change displaced. The undo lists
        // stay as they are, so there is no undo state change to announce.
        QList<QVariant> displaced;
        storeEntries(item, parent, values, &displaced);
        for (const QVariant &value : std::as_const(displaced))
            release(value);
        return;
    }
    // Otherwise the command takes the values, and storing happens when pushCommand runs its redo.
    pushCommand(std::make_unique<QmdSetCommand<Key, Item>>(this, requestId(), requestFlags(), requestText(), values,
                                                           parent, item));
}

template <typename Key, typename Item>
void QmdMemModel::recordRemove(Item *item, const QmdIndex &parent, const QList<Key> &keys)
{
    // Removal always goes through pushCommand, whatever the NoUndoHistory flag says.
    pushCommand(std::make_unique<QmdRemoveCommand<Key, Item>>(this, requestId(), requestFlags(), requestText(), keys,
                                                              parent, item));
}

template <typename Key, typename Item>
void QmdMemModel::recordTypes(Item *item, const QmdIndex &parent, const QHash<Key, Qmd::ContainerType> &types)
{
    QHash<Key, QVariant> values;
    // Fresh containers are created before the command, each carrying the index of the slot it will
    // occupy. Id 0 and the empty key are skipped.
    for (const Key &key : sortedKeys(types)) {
        if (key != Key())
            values.insert(key, createContainer(types.value(key), entryIndex(key, item)));
    }
    recordSet(item, parent, values);
}

void QmdMemModel::recordSetRoot(const QVariant &value)
{
    pushCommand(std::make_unique<QmdSetRootCommand>(this, requestId(), requestFlags(), requestText(), value));
}

QmdItemIdList QmdMemModel::addData(const QList<QVariant> &data, const QmdIndex &parent)
{
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    if (!item)
        return QmdItemIdList();
    QmdItemIdList newIds;
    QmdItemIdSet pending;
    QHash<QmdItemId, QVariant> pairs;
    for (const QVariant &value : data) {
        // Container values from outside are skipped and use up no id.
        if (isContainer(value))
            continue;
        const QmdItemId id = nextFreeId(item, pending);
        // Running out of ids ends the batch, and the values gathered so far are still stored.
        if (id == 0)
            break;
        newIds.append(id);
        pending.insert(id);
        pairs.insert(id, value);
    }
    recordSet(item, parent, pairs);
    // After recording, a non-zero requestStatus() yields an empty list instead of the ids.
    return requestStatus() != 0 ? QmdItemIdList() : newIds;
}

QmdItemIdList QmdMemModel::addTypes(const QList<Qmd::ContainerType> &types, const QmdIndex &parent)
{
    auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict));
    if (!item)
        return QmdItemIdList();
    // Each new container's own index names the id it will be stored under,
    // so the ids are taken first.
    QmdItemIdList newIds;
    QmdItemIdSet pending;
    QHash<QmdItemId, QVariant> pairs;
    for (Qmd::ContainerType type : types) {
        const QmdItemId id = nextFreeId(item, pending);
        if (id == 0)
            break;
        newIds.append(id);
        pending.insert(id);
        pairs.insert(id, createContainer(type, entryIndex(id, item)));
    }
    recordSet(item, parent, pairs);
    return requestStatus() != 0 ? QmdItemIdList() : newIds;
}

void QmdMemModel::setData(const QHash<QString, QVariant> &pairs, const QmdIndex &parent)
{
    if (auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict)))
        recordSet(item, parent, withoutContainers(pairs));
}

bool QmdMemModel::setValuesQuietly(const QStringList &keys, const QList<QVariant> &values, const QmdIndex &parent)
{
    auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict));
    if (!item)
        return false;
    // In place and without a command: nothing is kept to undo, so what a
    // value displaces is simply dropped. Containers are never made or
    // replaced here (see withoutContainers).
    const qsizetype count = std::min(keys.size(), values.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString &key = keys.at(i);
        const QVariant &value = values.at(i);
        if (key.isEmpty() || isContainer(value))
            continue;
        const auto it = item->items.find(key);
        if (it == item->items.end())
            item->items.insert(key, value);
        else if (!isContainer(it.value()))
            it.value() = value;
    }
    return true;
}

void QmdMemModel::setData(const QHash<QmdItemId, QVariant> &pairs, const QmdIndex &parent)
{
    if (auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict)))
        recordSet(item, parent, withoutContainers(pairs));
}

void QmdMemModel::setTypes(const QHash<QString, Qmd::ContainerType> &pairs, const QmdIndex &parent)
{
    if (auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict)))
        recordTypes(item, parent, pairs);
}

void QmdMemModel::setTypes(const QHash<QmdItemId, Qmd::ContainerType> &pairs, const QmdIndex &parent)
{
    if (auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict)))
        recordTypes(item, parent, pairs);
}

namespace {

// The entries named by a list or hash of indexes, grouped by the container
// that holds them; groups come in the order of the containers' serials.
template <typename Value>
struct Groups
{
    // Keyed by the serial taken from the index, so containers are visited in the order they were
    // created.
    QMap<quint64, QmdMemModel::IntDictSpecialItem *> intItems;
    QMap<quint64, QmdMemModel::StrDictSpecialItem *> strItems;
    // Values per container, keyed by id or key. A key added twice keeps the last value.
    QHash<QmdMemModel::IntDictSpecialItem *, QHash<QmdItemId, Value>> intValues;
    QHash<QmdMemModel::StrDictSpecialItem *, QHash<QString, Value>> strValues;

    void add(const QmdIndex &index, const Value &value)
    {
        // Callers add only indexes whose target() is Entry, so the pointer is a live container.
        auto *item = static_cast<QmdMemModel::SpecialItem *>(index.internalPointer());
        if (item->type == Qmd::IntDict) {
            auto *intItem = static_cast<QmdMemModel::IntDictSpecialItem *>(item);
            intItems.insert(index.internalId(), intItem);
            intValues[intItem].insert(index.id(), value);
        } else {
            auto *strItem = static_cast<QmdMemModel::StrDictSpecialItem *>(item);
            strItems.insert(index.internalId(), strItem);
            strValues[strItem].insert(index.key(), value);
        }
    }
};

} // namespace

// Sets one string key in many StrDict containers, such as the same field in many records, as a
// single QmdSetKeyCommand. Any mismatch returns false, and setData falls back to one command per
// container.
bool QmdMemModel::recordSetKey(const QHash<QmdIndex, QVariant> &pairs)
{
    // Fewer than two pairs gain nothing here, and without undo history the grouped path stores the
    // values directly.
    if (pairs.size() < 2 || requestFlags().testFlag(Qmd::NoUndoHistory))
        return false;
    const QString key = pairs.constBegin().key().key();
    if (key.isEmpty())
        return false;
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        const QmdIndex &index = it.key();
        // Every index must name the same key as the first, be a live entry and carry a plain
        // value, and the slot must not hold a container now. In this way no container is created
        // or overwritten by this command.
        if (index.key() != key || target(index) != Target::Entry || isContainer(it.value()))
            return false;
        const auto *item = static_cast<const SpecialItem *>(index.internalPointer());
        if (item->type != Qmd::StrDict)
            return false;
        const QmdKeyEntries &entries = static_cast<const StrDictSpecialItem *>(item)->items;
        const auto current = entries.constFind(key);
        if (current != entries.constEnd() && isContainer(current.value()))
            return false;
    }
    auto command = std::make_unique<QmdSetKeyCommand>(this, requestId(), requestFlags(), requestText(), key);
    command->reserve(pairs.size());
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        auto *item = static_cast<StrDictSpecialItem *>(it.key().internalPointer());
        // Each container is added with its own index.
        command->add(item, item->index, it.value());
    }
    command->seal();
    pushCommand(std::move(command));
    return true;
}

void QmdMemModel::setData(const QHash<QmdIndex, QVariant> &pairs)
{
    if (recordSetKey(pairs))
        return;
    // Entries are grouped per container so that each container gets one command. IntDicts come
    // before StrDicts, each in serial order.
    Groups<QVariant> groups;
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        if (isContainer(it.value()))
            continue;
        switch (target(it.key())) {
        case Target::Root:
            // An entry for the root replaces the whole tree with a plain value.
            recordSetRoot(it.value());
            break;
        case Target::Entry:
            groups.add(it.key(), it.value());
            break;
        case Target::Nothing:
            break;
        }
    }
    for (auto *item : std::as_const(groups.intItems))
        recordSet(item, item->index, groups.intValues.value(item));
    for (auto *item : std::as_const(groups.strItems))
        recordSet(item, item->index, groups.strValues.value(item));
}

void QmdMemModel::setTypes(const QHash<QmdIndex, Qmd::ContainerType> &pairs)
{
    Groups<Qmd::ContainerType> groups;
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        switch (target(it.key())) {
        case Target::Root:
            // Each root entry replaces the whole tree with a fresh empty container.
            recordSetRoot(createContainer(it.value(), QmdIndex()));
            break;
        case Target::Entry:
            groups.add(it.key(), it.value());
            break;
        case Target::Nothing:
            break;
        }
    }
    for (auto *item : std::as_const(groups.intItems))
        recordTypes(item, item->index, groups.intValues.value(item));
    for (auto *item : std::as_const(groups.strItems))
        recordTypes(item, item->index, groups.strValues.value(item));
}

void QmdMemModel::remove(const QmdIndexList &indexes)
{
    Groups<bool> groups;
    for (const QmdIndex &index : indexes) {
        switch (target(index)) {
        case Target::Root:
            // Removing the root clears it, leaving an invalid QVariant.
            clear(index);
            break;
        case Target::Entry:
            groups.add(index, true);
            break;
        case Target::Nothing:
            break;
        }
    }
    for (auto *item : std::as_const(groups.intItems))
        recordRemove(item, item->index, QmdItemIdList(sortedKeys(groups.intValues.value(item))));
    for (auto *item : std::as_const(groups.strItems))
        recordRemove(item, item->index, QStringList(sortedKeys(groups.strValues.value(item))));
}

void QmdMemModel::remove(const QStringList &keys, const QmdIndex &parent)
{
    if (auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict)))
        recordRemove(item, parent, keys);
}

void QmdMemModel::remove(const QmdItemIdList &idList, const QmdIndex &parent)
{
    if (auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict)))
        recordRemove(item, parent, idList);
}

void QmdMemModel::clear(const QmdIndex &parent)
{
    // Clearing the root drops the whole tree. Clearing a container removes all its entries but
    // keeps the container itself.
    switch (target(parent)) {
    case Target::Root:
        recordSetRoot(QVariant());
        return;
    case Target::Nothing:
        return;
    case Target::Entry:
        break;
    }
    if (auto *item = static_cast<IntDictSpecialItem *>(containerAt(parent, Qmd::IntDict)))
        recordRemove(item, parent, sortedKeys(item->items));
    else if (auto *item = static_cast<StrDictSpecialItem *>(containerAt(parent, Qmd::StrDict)))
        recordRemove(item, parent, sortedKeys(item->items));
}

// ---------------------------------------------------------------------------
// Undo history

bool QmdMemModel::overLimit() const
{
    // A limit of 0 or below means no limit. Both lists count: a limit of 3 with 2 undo and 2 redo
    // steps is over.
    const int limit = undoRedoLimit();
    return limit > 0 && m_undoList.size() + m_redoList.size() > size_t(limit);
}

void QmdMemModel::dropOldestUndoEntry()
{
    // The state before the oldest step goes with it: when it was the clean
    // state (null marker) or the dropped step was, clean is out of reach.
    if (!m_cleanMarker || m_cleanMarker == m_undoList.front().get()) {
        m_cleanMarker = nullptr;
        m_cleanUnreachable = true;
    }
    m_undoList.erase(m_undoList.begin());
}

void QmdMemModel::dropOldestRedoEntry()
{
    // When reaching the clean state needs this step redone, dropping the step puts clean out of
    // reach.
    if (m_cleanMarker == m_redoList.front().get()) {
        m_cleanMarker = nullptr;
        m_cleanUnreachable = true;
    }
    m_redoList.erase(m_redoList.begin());
}

void QmdMemModel::clearRedoList()
{
    // Steps are dropped one at a time so that each one gets the clean-marker check.
    while (!m_redoList.empty())
        dropOldestRedoEntry();
}

void QmdMemModel::pushCommand(std::unique_ptr<QmdCommand> command)
{
    // Taken before anything changes, so that emitUndoStateChanges can compare afterwards.
    takeSnapshot();
    // The container count before the step, so returnFreedMemory can see how many the step
    // released.
    const qsizetype containers = m_live.size();
    // Kept raw because the command is moved into a list or into transient before its redo runs.
    QmdCommand *const pushed = command.get();
    std::unique_ptr<QmdCommand> transient;
    if (command->isRecordable()) {
        clearRedoList();
        QmdCommand *step = m_undoList.empty() ? nullptr : m_undoList.back().get();
        // The step the document was saved at stays the saved state: a later
        // change of its request (typing on in a text box after a save)
        // starts a step of its own, which undo takes back to the saved state.
        if (step && step->rid() == command->rid() && step != m_cleanMarker) {
            // A command that the previous command absorbs still runs its redo below, but it is not
            // kept; otherwise it joins that step, and one undo takes back the whole step.
            if (step->lastCommand()->absorbs(*command))
                transient = std::move(command);
            else
                step->appendChild(std::move(command));
        } else {
            m_undoList.push_back(std::move(command));
            // Only a new step can push the history over the limit, and then the oldest step is
            // dropped.
            if (overLimit())
                dropOldestUndoEntry();
        }
    } else {
        // A non-recordable command runs once and is not kept, and the redo list is left as it is.
        transient = std::move(command);
    }
    pushed->redo();
    // Destroyed only after its redo has run.
    transient.reset();
    returnFreedMemory(containers);
    emitUndoStateChanges();
}

// A document replaced whole (a load) leaves the old one's memory free but
// held by the allocator, in small pieces all over the heap: hand it back, so
// that loading again does not grow the process.
void QmdMemModel::returnFreedMemory(qsizetype containersBefore)
{
    // 1500 containers before and 300 after means 1200 were released, which is at least 1000, so
    // the heap is trimmed; smaller changes skip the trim.
    if (containersBefore - m_live.size() >= releasedContainersToTrim)
        trimHeap();
}

void QmdMemModel::redo()
{
    moveStep(m_redoList, m_undoList, &QmdCommand::redo, &QmdMemModel::dropOldestUndoEntry);
}

void QmdMemModel::undo()
{
    moveStep(m_undoList, m_redoList, &QmdCommand::undo, &QmdMemModel::dropOldestRedoEntry);
}

// The newest step of one list is applied and becomes the newest of the other,
// which drops its oldest steps over the limit but never the one just moved.
void QmdMemModel::moveStep(Steps &from, Steps &to, void (QmdCommand::*apply)(),
                           void (QmdMemModel::*dropOldestOfTo)())
{
    takeSnapshot();
    if (!from.empty()) {
        std::unique_ptr<QmdCommand> step = std::move(from.back());
        from.pop_back();
        (step.get()->*apply)();
        to.push_back(std::move(step));
        // Moving a step leaves the total unchanged, so this fires only when the history was
        // already over the limit. A single step is never dropped.
        if (overLimit() && to.size() > 1)
            (this->*dropOldestOfTo)();
    }
    emitUndoStateChanges();
}

void QmdMemModel::setUndoRedoLimit(int limit)
{
    QmdModel::setUndoRedoLimit(limit);
    // When nothing needs dropping, no snapshot is taken and no signal is sent.
    if (!overLimit())
        return;
    takeSnapshot();
    // Redo steps go first, then the oldest undo steps, so the current state keeps its most recent
    // undo steps.
    while (overLimit() && !m_redoList.empty())
        dropOldestRedoEntry();
    while (overLimit() && !m_undoList.empty())
        dropOldestUndoEntry();
    emitUndoStateChanges();
}

void QmdMemModel::clearUndoRedoHistory()
{
    takeSnapshot();
    const qsizetype containers = m_live.size();
    m_redoList.clear();
    m_undoList.clear();
    // Counted against the size before the lists were cleared, in case destroying the steps
    // released containers.
    returnFreedMemory(containers);
    // With no history the current state can no longer be tied to the saved one, so it counts as
    // not clean until it is marked again.
    m_cleanMarker = nullptr;
    m_cleanUnreachable = true;
    emitUndoStateChanges();
}

bool QmdMemModel::isAtCleanState() const
{
    if (m_cleanUnreachable)
        return false;
    // A null marker stands for the state with no undo steps. Otherwise clean means the newest undo
    // step is the marker.
    if (m_undoList.empty())
        return !m_cleanMarker;
    return m_cleanMarker == m_undoList.back().get();
}

void QmdMemModel::markAsCleanState()
{
    takeSnapshot();
    // Records the current newest step, or null for an empty undo list, as the saved state, and
    // makes clean reachable again.
    m_cleanMarker = m_undoList.empty() ? nullptr : m_undoList.back().get();
    m_cleanUnreachable = false;
    emitUndoStateChanges();
}

int QmdMemModel::undoRedoCount() const
{
    return int(m_undoList.size() + m_redoList.size());
}

bool QmdMemModel::canRedo() const
{
    return !m_redoList.empty();
}

bool QmdMemModel::canUndo() const
{
    return !m_undoList.empty();
}

QString QmdMemModel::redoText() const
{
    return m_redoList.empty() ? QString() : m_redoList.back()->text();
}

QString QmdMemModel::undoText() const
{
    return m_undoList.empty() ? QString() : m_undoList.back()->text();
}

QmdMemModel::UndoState QmdMemModel::undoState() const
{
    UndoState state;
    state.atCleanState = isAtCleanState();
    state.canRedo = canRedo();
    state.canUndo = canUndo();
    state.redoText = redoText();
    state.undoText = undoText();
    return state;
}

void QmdMemModel::takeSnapshot()
{
    m_snapshot = undoState();
}

void QmdMemModel::emitUndoStateChanges()
{
    const UndoState before = m_snapshot;
    const UndoState now = undoState();
    // The snapshot is reset, so a later call without takeSnapshot compares against default values.
    m_snapshot = UndoState();
    const QmdRequestId rid = requestId();
    // Only the properties that changed are signalled, each tagged with the current request id.
    if (now.atCleanState != before.atCleanState)
        emit atCleanStateChanged(now.atCleanState, rid);
    if (now.canRedo != before.canRedo)
        emit canRedoChanged(now.canRedo, rid);
    if (now.canUndo != before.canUndo)
        emit canUndoChanged(now.canUndo, rid);
    if (now.redoText != before.redoText)
        emit redoTextChanged(now.redoText, rid);
    if (now.undoText != before.undoText)
        emit undoTextChanged(now.undoText, rid);
}
