#ifndef TESTMIDICLIENT_H
#define TESTMIDICLIENT_H

#include "midiclientlock.h"

#include <memory>
#include <utility>

// A MIDI library object of a test's own (an RtMidiIn or RtMidiOut standing for
// another program), made and destroyed under Velka's client lock, as Velka's
// own are: its client opens and closes one at a time with Velka's, so a test
// checks Velka, not two clients of one process meeting inside the JACK library.
template <typename Library>
class TestMidiClient
{
public:
    template <typename... Args>
    explicit TestMidiClient(Args &&...args)
    {
        const MidiClientLock oneAtATime(MidiClientLock::Opening);
        m_library = std::make_unique<Library>(std::forward<Args>(args)...);
    }

    ~TestMidiClient()
    {
        const MidiClientLock oneAtATime(MidiClientLock::Closing);
        m_library.reset();
    }

    TestMidiClient(const TestMidiClient &) = delete;
    TestMidiClient &operator=(const TestMidiClient &) = delete;

    Library *operator->() const { return m_library.get(); }
    Library &operator*() const { return *m_library; }

private:
    std::unique_ptr<Library> m_library;
};

#endif // TESTMIDICLIENT_H
