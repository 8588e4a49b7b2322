/*
 * An index is a small value naming one entry of a model: the entry's numeric id or string key,
 * plus an internal id and/or pointer that the model fills in, and the model that issued it.
 * Whether an index still names anything is left to that model. Equality and hashing compare the
 * parts directly, so two indexes are equal only when every part matches.
 */
#include "qmdindex.h"

#include "qmdmodel.h"

#include <QHashFunctions>

QmdIndex::QmdIndex() = default;

QmdIndex::QmdIndex(QmdItemId id, quint64 internalId, const QmdModel *model)
    : m_id(id), m_internalId(internalId), m_model(model)
{
}

QmdIndex::QmdIndex(QmdItemId id, void *internalPointer, const QmdModel *model)
    : m_id(id), m_internalPointer(internalPointer), m_model(model)
{
}

QmdIndex::QmdIndex(const QString &key, quint64 internalId, const QmdModel *model)
    : m_key(key), m_internalId(internalId), m_model(model)
{
}

QmdIndex::QmdIndex(const QString &key, void *internalPointer, const QmdModel *model)
    : m_key(key), m_internalPointer(internalPointer), m_model(model)
{
}

QmdIndex::QmdIndex(QmdItemId id, void *internalPointer, quint64 internalId, const QmdModel *model)
    : m_id(id), m_internalId(internalId), m_internalPointer(internalPointer), m_model(model)
{
}

QmdIndex::QmdIndex(const QString &key, void *internalPointer, quint64 internalId, const QmdModel *model)
    : m_key(key), m_internalId(internalId), m_internalPointer(internalPointer), m_model(model)
{
}

bool QmdIndex::isValid() const
{
    // An index without a model is never valid. Otherwise the model decides, so a
    // default-constructed index always reports false.
    return m_model && m_model->isValid(*this);
}

bool QmdIndex::operator==(const QmdIndex &other) const
{
    // Two indexes for the same key in different containers differ by their internal pointer and
    // id, so they never compare equal.
    return m_id == other.m_id
        && m_key == other.m_key
        && m_internalId == other.m_internalId
        && m_internalPointer == other.m_internalPointer
        && m_model == other.m_model;
}

size_t qHash(const QmdIndex &index, size_t seed)
{
    // Every part that equality compares but the model: the entries of one
    // key in many records (a drag's positions) must not share a bucket.
    return qHashMulti(seed, index.id(), index.key(), index.internalId(), index.internalPointer());
}
