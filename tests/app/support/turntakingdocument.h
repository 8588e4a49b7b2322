#ifndef TURNTAKINGDOCUMENT_H
#define TURNTAKINGDOCUMENT_H

#include "qmdmemmodel.h"
#include "qmdvelkacontroller.h"

#include <QString>

#include <memory>

class MidiInstrument;

// A document that plays a note every 250 ms once played: two nodes taking
// turns at tempo 240, a voice group on the first, and one instrument, whose
// record names a port. The player factory must be set before it is made.
class TurnTakingDocument
{
public:
    explicit TurnTakingDocument(const QString &port);

    // False when the document could not be built.
    bool isReady() const { return m_instrument != 0; }
    QmdVelkaController &controller() { return *m_controller; }
    QmdItemId instrument() const { return m_instrument; }
    // The port the instrument's record names.
    QString recordPort() const;
    void setRecordPort(const QString &port);
    // The instrument's player.
    MidiInstrument *player() const;

private:
    QmdMemModel m_model;
    // Goes before the model: its players follow the model.
    std::unique_ptr<QmdVelkaController> m_controller;
    QmdItemId m_instrument = 0;
};

#endif // TURNTAKINGDOCUMENT_H
