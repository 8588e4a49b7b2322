#ifndef MIDICALLWATCH_H
#define MIDICALLWATCH_H

#include <QtGlobal>

#include <functional>

// Notices calls into the MIDI system that do not return. A MIDI server can
// stop answering (stopped, overloaded, deadlocked) and every call into it then
// waits; the threads that make such calls announce them with a Guard, and a
// watch thread of its own (which never calls the MIDI system) reports when a
// call has waited SilenceMs, and once more when the calls came back. While
// the system stays silent, a call made after that report is reported again
// when it too has waited SilenceMs: every wait that long is heard of.
//
// A port choice can also wait on a program: JACK joins no port to a program
// that has registered it and not started yet. The system answers all the
// while, so such waits are watched apart from the calls, and reported as
// what they are.
class MidiCallWatch
{
public:
    static constexpr int SilenceMs = 3000;

    enum class Wait {
        Call, // a call into the MIDI system that has not returned
        ProgramStart, // a port whose program has not started
    };

    // Called on a watch thread: `overdue` true when a wait of that kind has
    // lasted SilenceMs (the MIDI system stopped answering, or a program has
    // not started), false when every wait of that kind has ended since.
    typedef std::function<void(Wait wait, bool overdue)> Reporter;
    // Installs the reporter; an empty function removes it. Once this returns
    // the previous reporter is no longer being called.
    static void setReporter(Reporter reporter);

    // Calls that have been announced and not returned yet; waits on programs
    // do not count.
    static int callsInProgress();

    class Guard
    {
    public:
        explicit Guard(Wait wait = Wait::Call);
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        Wait m_wait;
        quint64 m_id;
    };
};

#endif // MIDICALLWATCH_H
