// A player for the tests that stands for every other program on the JACK
// server: a program of its own with one MIDI output port "<client>:out", which
// it joins to the given port as soon as JACK lets it, asking again every
// RetryMs, and then plays a note on of channel 16 into it every 10 ms. JACK
// joins no port to a program that has not started, and a busy server answers
// late: when this player joined is what the server does for any program at
// that time. Once joined it goes on asking the server something every RetryMs
// (the identity of its own client, which changes nothing there), so that how
// long the server kept it waiting at any time is known as well. It prints
// "opened <time>" once its client is open and started, or "failed <why>" when
// it cannot open it, "joined <time>" once JACK joined the ports, then
// "answered <time>" for every answer of the server; times in nanoseconds of
// the steady clock, which is the tests' clock as well. It ends when its
// server goes, and on SIGTERM closes its client first: a client ended inside
// the library could keep JACK's metadata lock held.
//
// Usage: velka_test_referenceplayer CLIENT PORT
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int RetryMs = 10;
constexpr jack_nframes_t NotesPerSecond = 100;

std::atomic<bool> joined{false};
std::atomic<bool> serverGone{false};
volatile std::sig_atomic_t stopAsked = 0;
jack_port_t *port = nullptr;
jack_nframes_t framesPerNote = 0;
jack_nframes_t untilNote = 0;

unsigned long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// On JACK's thread: neither allocates nor locks.
int process(jack_nframes_t frames, void *)
{
    void *buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    if (!joined.load(std::memory_order_acquire))
        return 0;
    for (jack_nframes_t frame = 0; frame < frames; ++frame) {
        if (untilNote-- != 0)
            continue;
        untilNote = framesPerNote - 1;
        const jack_midi_data_t noteOn[3] = {0x9f, 60, 100};
        jack_midi_event_write(buffer, frame, noteOn, sizeof noteOn);
    }
    return 0;
}

void shutDown(void *)
{
    serverGone.store(true);
}

void askStop(int)
{
    stopAsked = 1;
}

bool running()
{
    return !serverGone.load() && !stopAsked;
}

void say(const char *what, unsigned long long time)
{
    std::printf("%s %llu\n", what, time);
    std::fflush(stdout);
}

int fail(const char *why)
{
    std::printf("failed %s\n", why);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIENT PORT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, askStop);
    jack_status_t status{};
    jack_client_t *client = jack_client_open(argv[1], JackOptions(JackNoStartServer | JackUseExactName), &status);
    if (!client) {
        char why[64];
        std::snprintf(why, sizeof why, "cannot open its client, JACK status 0x%x", unsigned(status));
        return fail(why);
    }
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    framesPerNote = jack_get_sample_rate(client) / NotesPerSecond;
    jack_set_process_callback(client, process, nullptr);
    jack_on_shutdown(client, shutDown, nullptr);
    if (!port || jack_activate(client) != 0) {
        jack_client_close(client);
        return fail("cannot start its client");
    }
    say("opened", now());
    const std::string own = jack_port_name(port);
    while (running()) {
        const int made = jack_connect(client, own.c_str(), argv[2]);
        if (made == 0 || made == EEXIST)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs));
    }
    if (running()) {
        say("joined", now());
        joined.store(true, std::memory_order_release);
    }
    while (running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs));
        if (char *identity = jack_get_uuid_for_client_name(client, argv[1])) {
            jack_free(identity);
            say("answered", now());
        }
    }
    if (serverGone.load())
        std::_Exit(0); // its client went with the server: nothing is left to close or free
    jack_client_close(client);
    return 0;
}
