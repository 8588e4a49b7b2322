/*
 * A JACK client that registers its MIDI input port on construction but is activated only by
 * start(), and counts the note ons arriving there. The constructor opens the client under the
 * client lock and registers "in". start() activates it and stamps the time. process() runs on
 * JACK's thread and updates the atomics the getters read.
 */
#include "latejackprogram.h"

#include "midiclientlock.h"
#include "monotonicclock.h"

#include <QCoreApplication>

#include <jack/midiport.h>

LateJackProgram::LateJackProgram(const QByteArray &client)
{
    const QByteArray name = client + '-' + QByteArray::number(QCoreApplication::applicationPid());
    {
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        // No server is started here, and the exact name is required, so the process id suffix
        // keeps clients of concurrent test processes apart.
        m_client = jack_client_open(name.constData(), JackOptions(JackNoStartServer | JackUseExactName), nullptr);
    }
    if (!m_client)
        return;
    jack_set_process_callback(m_client, &LateJackProgram::process, this);
    m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
}

LateJackProgram::~LateJackProgram()
{
    const MidiClientLock oneAtATime(MidiClientLock::Closing);
    if (m_client)
        jack_client_close(m_client);
}

QString LateJackProgram::portName() const
{
    return m_port ? QString::fromUtf8(jack_port_name(m_port)) : QString();
}

bool LateJackProgram::start()
{
    if (!m_client || jack_activate(m_client) != 0)
        return false;
    m_startedAt = MonotonicClock::nanoseconds();
    return true;
}

int LateJackProgram::process(jack_nframes_t frames, void *program)
{
    auto *self = static_cast<LateJackProgram *>(program);
    void *buffer = jack_port_get_buffer(self->m_port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t n = 0; n < count; ++n) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, n) != 0 || event.size != 3)
            continue;
        // Only three-byte messages with status 0x9n and nonzero velocity count, since velocity 0
        // acts as a note off.
        if ((event.buffer[0] & 0xf0) == 0x90 && event.buffer[2] != 0) {
            quint64 none = 0;
            // Replaces only the initial 0, so later notes leave the first time unchanged.
            self->m_firstNoteOn.compare_exchange_strong(none, MonotonicClock::nanoseconds());
            self->m_noteOns.fetch_add(1);
        }
    }
    return 0;
}
