/*
 * Implements the undoable commands of the in-memory model. A command's redo applies its own change
 * and then its children in order; undo takes the children back last to first and only then its own
 * change, so each part is reversed against the state it left. Each subclass keeps what its change
 * displaced by swapping values between itself and the model, and the root, set and remove commands
 * hand what they still hold to the model's release when destroyed. Containers are kept as
 * references the model resolves on every run, and a change whose container no longer resolves is
 * skipped.
 */
#include "qmdcommand.h"

#include <algorithm>
#include <functional>
#include <utility>

QmdMemModel::QmdCommand::QmdCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags,
                                    const QString &text)
    : m_model(model), m_rid(rid), m_flags(flags), m_text(text)
{
}

QmdMemModel::QmdCommand::~QmdCommand()
{
    // Children are destroyed first to last, while this command's own members are still intact.
    for (auto &child : m_children)
        child.reset();
}

void QmdMemModel::QmdCommand::redo()
{
    for (auto &child : m_children)
        child->redo();
}

void QmdMemModel::QmdCommand::undo()
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        (*it)->undo();
}

void QmdMemModel::QmdCommand::appendChild(std::unique_ptr<QmdCommand> child)
{
    m_children.push_back(std::move(child));
}

QmdMemModel::QmdCommand *QmdMemModel::QmdCommand::lastCommand()
{
    // Only one level deep: a child's own children are not looked into, and a command without
    // children answers itself.
    return m_children.empty() ? this : m_children.back().get();
}

bool QmdMemModel::QmdCommand::absorbs(const QmdCommand &) const
{
    // By default a later command is never absorbed and stays a step of its own; QmdSetKeyCommand
    // overrides this.
    return false;
}

// ---------------------------------------------------------------------------

QmdMemModel::QmdSetRootCommand::QmdSetRootCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags,
                                                  const QString &text, const QVariant &value)
    : QmdCommand(model, rid, flags, text), m_value(value)
{
}

QmdMemModel::QmdSetRootCommand::~QmdSetRootCommand()
{
    // m_value holds the new root while the command is undone and the displaced old root while it
    // is done; whichever it holds at destruction is released.
    m_model->release(m_value);
}

void QmdMemModel::QmdSetRootCommand::redo()
{
    // Swapping leaves the old root in m_value, so undo needs no separate copy of it.
    m_model->swapRoot(m_value);
    QmdCommand::redo();
}

void QmdMemModel::QmdSetRootCommand::undo()
{
    // Children were applied on top of the new root, so they are taken back before the root swaps
    // back.
    QmdCommand::undo();
    m_model->swapRoot(m_value);
}

// ---------------------------------------------------------------------------

template <typename Key, typename Item>
QmdMemModel::QmdSetCommand<Key, Item>::QmdSetCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags,
                                                     const QString &text, const QHash<Key, QVariant> &values,
                                                     const QmdIndex &parent, Item *container)
    : QmdCommand(model, rid, flags, text), m_newValues(values), m_parent(parent),
      m_container(model->refOf(container))
{
}

template <typename Key, typename Item>
QmdMemModel::QmdSetCommand<Key, Item>::~QmdSetCommand()
{
    // Before the first redo only m_newValues holds values; a redo that runs moves them into the
    // container and keeps the displaced ones in m_oldValues, and undo turns that round, so the
    // destructor releases whichever side the command holds.
    for (const QVariant &value : std::as_const(m_newValues))
        m_model->release(value);
    for (const QVariant &value : std::as_const(m_oldValues))
        m_model->release(value);
}

template <typename Key, typename Item>
void QmdMemModel::QmdSetCommand<Key, Item>::redo()
{
    // An unresolved container leaves m_newValues in place, so the command keeps its values and
    // this redo only runs the children.
    if (auto *item = static_cast<Item *>(m_model->resolve(m_container))) {
        for (auto it = m_newValues.constBegin(); it != m_newValues.constEnd(); ++it) {
            // Each key is sorted before storing: an existing value is saved to restore, a missing
            // key is noted for removal on undo. E.g. new {a:1, b:2} over {a:0} gives old {a:0} and
            // created [b].
            const auto current = item->items.constFind(it.key());
            if (current != item->items.constEnd())
                m_oldValues.insert(it.key(), current.value());
            else
                m_createdKeys.append(it.key());
        }
        m_model->storeEntries(item, m_parent, m_newValues, nullptr);
        // The container now holds the new values, so they are no longer kept here or released by
        // the destructor.
        m_newValues.clear();
    }
    QmdCommand::redo();
}

template <typename Key, typename Item>
void QmdMemModel::QmdSetCommand<Key, Item>::undo()
{
    QmdCommand::undo();
    auto *item = static_cast<Item *>(m_model->resolve(m_container));
    // With the container gone the held values stay as they are; the children have still been
    // undone.
    if (!item)
        return;
    // The values now under the touched keys are read back into m_newValues, so a later redo stores
    // what the container held, even after changes made outside the history.
    QList<Key> touched = m_oldValues.keys();
    touched.append(m_createdKeys);
    for (const Key &key : std::as_const(touched)) {
        const auto current = item->items.constFind(key);
        if (current != item->items.constEnd())
            m_newValues.insert(key, current.value());
    }
    // Created keys are removed first, then the saved old values are stored back; neither call
    // reports what it displaces.
    m_model->removeEntries(item, m_parent, m_createdKeys, nullptr);
    m_model->storeEntries(item, m_parent, m_oldValues, nullptr);
    // Cleared so the next redo records displaced values afresh and the destructor does not release
    // values the container holds again.
    m_oldValues.clear();
    m_createdKeys.clear();
}

// ---------------------------------------------------------------------------

template <typename Key, typename Item>
QmdMemModel::QmdRemoveCommand<Key, Item>::QmdRemoveCommand(QmdMemModel *model, QmdRequestId rid,
                                                           Qmd::RequestFlags flags, const QString &text,
                                                           const QList<Key> &keys, const QmdIndex &parent,
                                                           Item *container)
    : QmdCommand(model, rid, flags, text), m_keys(keys), m_parent(parent), m_container(model->refOf(container))
{
}

template <typename Key, typename Item>
QmdMemModel::QmdRemoveCommand<Key, Item>::~QmdRemoveCommand()
{
    // m_removedValues holds entries only while the removal is done, and those are released here.
    for (const QVariant &value : std::as_const(m_removedValues))
        m_model->release(value);
}

template <typename Key, typename Item>
void QmdMemModel::QmdRemoveCommand<Key, Item>::redo()
{
    // m_keys becomes the list removeEntries returns, so a later redo works from that list; an
    // unresolved container removes nothing.
    if (auto *item = static_cast<Item *>(m_model->resolve(m_container)))
        m_keys = m_model->removeEntries(item, m_parent, m_keys, &m_removedValues);
    QmdCommand::redo();
}

template <typename Key, typename Item>
void QmdMemModel::QmdRemoveCommand<Key, Item>::undo()
{
    QmdCommand::undo();
    auto *item = static_cast<Item *>(m_model->resolve(m_container));
    if (!item)
        return;
    // Whatever now sits under a removed key (put there by a change kept out
    // of the history) gives way to the restored entry.
    QList<QVariant> displaced;
    m_model->storeEntries(item, m_parent, m_removedValues, &displaced);
    // The container holds the restored values again, so they are no longer released here.
    m_removedValues.clear();
    for (const QVariant &value : std::as_const(displaced))
        m_model->release(value);
}

// Explicit instantiations for the two key and container pairs, since the template bodies are
// defined only in this file; other pairs would not link.
template class QmdMemModel::QmdSetCommand<QmdItemId, QmdMemModel::IntDictSpecialItem>;
template class QmdMemModel::QmdSetCommand<QString, QmdMemModel::StrDictSpecialItem>;
template class QmdMemModel::QmdRemoveCommand<QmdItemId, QmdMemModel::IntDictSpecialItem>;
template class QmdMemModel::QmdRemoveCommand<QString, QmdMemModel::StrDictSpecialItem>;

// ---------------------------------------------------------------------------

QmdMemModel::QmdSetKeyCommand::QmdSetKeyCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags,
                                                const QString &text, const QString &key)
    : QmdCommand(model, rid, flags, text), m_key(key)
{
}

void QmdMemModel::QmdSetKeyCommand::add(StrDictSpecialItem *container, const QmdIndex &parent, const QVariant &value)
{
    // Each entry starts holding the value to store, with created false; redo decides created from
    // what the container holds.
    m_entries.push_back(Entry{m_model->refOf(container), parent, value, false});
}

void QmdMemModel::QmdSetKeyCommand::seal()
{
    // std::less gives a total order on pointers where a plain < need not. absorbs compares entries
    // index by index, so two commands over the same containers match only once both are sorted
    // this way.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return std::less<const SpecialItem *>()(a.container.item, b.container.item);
    });
}

void QmdMemModel::QmdSetKeyCommand::redo()
{
    // The change stamp moves once for the whole run, not once per entry.
    m_model->stampChange();
    const QStringList keys{m_key};
    for (Entry &entry : m_entries) {
        auto *item = static_cast<StrDictSpecialItem *>(m_model->resolve(entry.container));
        if (!item)
            continue;
        // A present key swaps values, so the entry keeps what it displaced; an absent key is
        // inserted, leaving the entry empty and marked created. E.g. {x:1} set to 5 leaves 1 in
        // the entry; an empty container gets 5 and the entry is created.
        const auto it = item->items.find(m_key);
        if (it != item->items.end()) {
            std::swap(it.value(), entry.value);
            entry.created = false;
        } else {
            item->items.insert(m_key, std::exchange(entry.value, QVariant()));
            entry.created = true;
        }
        // Each entry emits its own change signal with the one key as its list, under the model's
        // current request id.
        emit m_model->itemsChanged(entry.parent, keys, m_model->requestId());
    }
    QmdCommand::redo();
}

void QmdMemModel::QmdSetKeyCommand::undo()
{
    QmdCommand::undo();
    m_model->stampChange();
    const QStringList keys{m_key};
    // Entries are taken back last to first, mirroring redo.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        auto *item = static_cast<StrDictSpecialItem *>(m_model->resolve(entry->container));
        if (!item)
            continue;
        const auto it = item->items.find(m_key);
        // A created entry whose key has since gone is left alone; otherwise its value is taken
        // back into the entry so a later redo can insert it again.
        if (entry->created) {
            if (it == item->items.end())
                continue;
            entry->value = it.value();
            item->items.erase(it);
            emit m_model->itemsRemoved(entry->parent, keys, m_model->requestId());
        } else if (it != item->items.end()) {
            std::swap(it.value(), entry->value);
            emit m_model->itemsChanged(entry->parent, keys, m_model->requestId());
        }
    }
}

bool QmdMemModel::QmdSetKeyCommand::absorbs(const QmdCommand &later) const
{
    const auto *next = dynamic_cast<const QmdSetKeyCommand *>(&later);
    // Absorption needs the same kind, key and entry count, and the same container at every
    // position, compared by both item and serial.
    if (!next || next->m_key != m_key || next->m_entries.size() != m_entries.size())
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const ContainerRef &ours = m_entries[i].container;
        const ContainerRef &theirs = next->m_entries[i].container;
        if (ours.item != theirs.item || ours.serial != theirs.serial)
            return false;
        // An entry that the later command would create is not one this
        // command restores.
        const auto *item = static_cast<const StrDictSpecialItem *>(m_model->resolve(ours));
        if (item && !item->items.contains(m_key))
            return false;
    }
    return true;
}
