/*
 * Builds, in an in-memory model, a document the controller can play: tempo 240, one instrument
 * whose record names the given port, two nodes joined by edges both ways, and a voice group on the
 * first node. Each request is followed by settle() before ids are read back, because items added
 * by a request show in the id lists only after that.
 */
#include "turntakingdocument.h"

#include "controllertest.h"
#include "midiinstrument.h"
#include "qmdvelkakeys.h"

using ControllerTest::newId;
using ControllerTest::settle;
using QmdVelka::TickPos;

namespace {
// Tick offset of the second node from the first; both sit on row 0.
constexpr qint64 P = 665280;
}

TurnTakingDocument::TurnTakingDocument(const QString &port) : m_controller(std::make_unique<QmdVelkaController>())
{
    m_controller->setModel(&m_model);
    m_controller->requestSetData(QmdVelkaKeys::Tempo, 240u);
    m_controller->requestAddInstrument();
    settle();
    // value(0) gives 0 when no instrument was added; the constructor then stops, and isReady()
    // reports false.
    m_instrument = m_controller->instrumentIds().value(0);
    if (m_instrument == 0)
        return;
    setRecordPort(port);
    QmdItemIdList before = m_controller->elementIds();
    m_controller->requestAddNode(TickPos(0, 0));
    settle();
    // newId compares the id lists from before and after the add to find the node just made.
    const QmdItemId a = newId(before, m_controller->elementIds());
    before = m_controller->elementIds();
    m_controller->requestAddNode(TickPos(P, 0));
    settle();
    const QmdItemId b = newId(before, m_controller->elementIds());
    m_controller->requestAddEdge(m_controller->elementIndex(a), m_controller->elementIndex(b));
    m_controller->requestAddEdge(m_controller->elementIndex(b), m_controller->elementIndex(a));
    m_controller->requestAddVoiceGroup(m_controller->elementIndex(a));
    settle();
}

QString TurnTakingDocument::recordPort() const
{
    return m_controller->instrumentData(m_instrument, QmdVelkaKeys::MidiPort).toString();
}

void TurnTakingDocument::setRecordPort(const QString &port)
{
    m_controller->requestSetData(QmdVelkaKeys::MidiPort, port, m_controller->instrumentIndex(m_instrument));
}

MidiInstrument *TurnTakingDocument::player() const
{
    return dynamic_cast<MidiInstrument *>(m_controller->instrumentThreads().value(m_instrument));
}
