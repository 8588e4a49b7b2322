#ifndef MIDIPORTSCOMBOBOX_H
#define MIDIPORTSCOMBOBOX_H

#include "qwpcombobox.h"

#include <QStringList>

// The box a MIDI port is chosen in: an instrument's port, the MIDI input and
// thru of the preferences. It lists the ports present; a chosen port that is
// not (its device unplugged, its program not running) is listed too, under
// its name marked "(offline)" as the MIDI clock port lists mark theirs, for
// the document or the settings keep that choice and play it once the port is
// back. The mark goes when the port comes back or another port is chosen.
class MidiPortsComboBox : public QwpComboBox
{
    Q_OBJECT
    // Its own writer, so that bindings show the absent port too.
    Q_PROPERTY(QVariant currentKey READ currentKey WRITE setCurrentKey STORED false)

public:
    explicit MidiPortsComboBox(QWidget *parent = nullptr);

    // Lists the ports present, in the order given; the chosen port stays
    // chosen, present or not.
    void setPortNames(const QStringList &names);

    // Whether the item at `index` stands for a chosen port that is absent.
    bool isAbsentAt(int index) const;

public slots:
    // As QwpComboBox's, and a port name that no present port has is chosen
    // as an absent port. An empty name or an invalid key chooses nothing.
    void setCurrentKey(const QVariant &key);

private:
    QStringList m_portNames;
};

#endif // MIDIPORTSCOMBOBOX_H
