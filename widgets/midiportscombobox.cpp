#include "midiportscombobox.h"

#include <QPalette>

namespace {

// Marks the item of an absent port.
constexpr int AbsentRole = Qt::UserRole + 1;

} // namespace

MidiPortsComboBox::MidiPortsComboBox(QWidget *parent) : QwpComboBox(parent)
{
    // Connected before any binding is: an absent port the user leaves goes
    // from the list before the binding reads the new choice.
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { setCurrentKey(keyAt(index)); });
}

void MidiPortsComboBox::setPortNames(const QStringList &names)
{
    const QVariant chosen = currentKey();
    m_portNames = names;
    clear();
    addKeyItems(m_portNames);
    setCurrentKey(chosen);
}

bool MidiPortsComboBox::isAbsentAt(int index) const
{
    return itemData(index, AbsentRole).toBool();
}

// Only the item of an absent port comes and goes: the listed ports stay as
// they are, an open list of them included.
void MidiPortsComboBox::setCurrentKey(const QVariant &key)
{
    const QString name = key.typeId() == QMetaType::QString ? key.toString() : QString();
    const bool absent = !name.isEmpty() && !m_portNames.contains(name);
    for (int index = count() - 1; index >= 0; --index) {
        if (isAbsentAt(index) && !(absent && keyAt(index) == key))
            removeItem(index);
    }
    if (absent && (count() == 0 || !isAbsentAt(count() - 1))) {
        // Last: the ports present keep their places while it comes and goes.
        addItem(tr("%1 (offline)").arg(name), name);
        const int index = count() - 1;
        setItemData(index, true, AbsentRole);
        setItemData(index, palette().brush(QPalette::Disabled, QPalette::Text), Qt::ForegroundRole);
    }
    QwpComboBox::setCurrentKey(key);
}
