#ifndef QMDCOMMAND_H
#define QMDCOMMAND_H

#include "qmdmemmodel.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <memory>
#include <vector>

// One recorded change of the in-memory model. A command applies its change on
// redo and takes it back on undo, and keeps what the change displaced. The
// further commands of the same request are its children: redo runs them after
// the command's own change, undo before taking the own change back.
class QmdMemModel::QmdCommand
{
public:
    QmdCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags, const QString &text);
    virtual ~QmdCommand();
    QmdCommand(const QmdCommand &) = delete;
    QmdCommand &operator=(const QmdCommand &) = delete;

    virtual void redo();
    virtual void undo();

    QmdRequestId rid() const { return m_rid; }
    Qmd::RequestFlags flags() const { return m_flags; }
    QString text() const { return m_text; }
    bool isRecordable() const { return !m_flags.testFlag(Qmd::NoUndoHistory); }
    void appendChild(std::unique_ptr<QmdCommand> child);
    // The command of this step that ran last: its last child, or itself.
    QmdCommand *lastCommand();
    // Whether this command, run before later, already takes back all that
    // later changes, so that later need not be kept (see QmdSetKeyCommand).
    virtual bool absorbs(const QmdCommand &later) const;

protected:
    QmdMemModel *const m_model;

private:
    const QmdRequestId m_rid;
    const Qmd::RequestFlags m_flags;
    const QString m_text;
    std::vector<std::unique_ptr<QmdCommand>> m_children;
};

// Replaces the root value: the root and the held value change places.
class QmdMemModel::QmdSetRootCommand : public QmdMemModel::QmdCommand
{
public:
    QmdSetRootCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags, const QString &text,
                      const QVariant &value);
    ~QmdSetRootCommand() override;

    void redo() override;
    void undo() override;

private:
    QVariant m_value;
};

// Stores values under ids (IntDict) or keys (StrDict) of one container. The
// parent index is the one the change signals carry; the container itself is
// remembered apart, so that a command whose container has been released does
// nothing rather than change whatever now sits at the parent index.
template <typename Key, typename Item>
class QmdMemModel::QmdSetCommand : public QmdMemModel::QmdCommand
{
public:
    QmdSetCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags, const QString &text,
                  const QHash<Key, QVariant> &values, const QmdIndex &parent, Item *container);
    ~QmdSetCommand() override;

    void redo() override;
    void undo() override;

private:
    QHash<Key, QVariant> m_newValues;
    QHash<Key, QVariant> m_oldValues;
    QList<Key> m_createdKeys;
    const QmdIndex m_parent;
    const ContainerRef m_container;
};

// Removes ids (IntDict) or keys (StrDict) from one container.
template <typename Key, typename Item>
class QmdMemModel::QmdRemoveCommand : public QmdMemModel::QmdCommand
{
public:
    QmdRemoveCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags, const QString &text,
                     const QList<Key> &keys, const QmdIndex &parent, Item *container);
    ~QmdRemoveCommand() override;

    void redo() override;
    void undo() override;

private:
    QList<Key> m_keys;
    QHash<Key, QVariant> m_removedValues;
    const QmdIndex m_parent;
    const ContainerRef m_container;
};

// Stores one value under one key in each of many string-keyed containers,
// where none holds a container: a drag's positions of its nodes, one record
// each. It keeps one value an entry, not a table. The next command of the
// same request over the same entries is absorbed: the entries keep its
// values, and undoing this one still brings back what they held before it,
// so a drag leaves one compact step in the history however long it is.
class QmdMemModel::QmdSetKeyCommand : public QmdMemModel::QmdCommand
{
public:
    QmdSetKeyCommand(QmdMemModel *model, QmdRequestId rid, Qmd::RequestFlags flags, const QString &text,
                     const QString &key);

    void reserve(qsizetype entries) { m_entries.reserve(size_t(entries)); }
    void add(StrDictSpecialItem *container, const QmdIndex &parent, const QVariant &value);
    // Puts the entries in the order of their containers; called once they are all added.
    void seal();

    void redo() override;
    void undo() override;
    bool absorbs(const QmdCommand &later) const override;

private:
    struct Entry
    {
        ContainerRef container;
        QmdIndex parent;
        // The value to store while the change is undone, the value it
        // displaced while it is done.
        QVariant value;
        bool created = false;
    };

    const QString m_key;
    std::vector<Entry> m_entries;
};

#endif // QMDCOMMAND_H
