// A sequencer for the tests: a program of its own on the JACK server, as
// another musician's program is, that joins its output port "<client>:out" to
// PORT and plays a note there every 250 ms, the first as soon as the join is
// made. Played beside Velka, its notes tell what the server does for a client
// that comes to it at the same time as Velka's. It prints "joined <time>"
// once the join is made (steady clock nanoseconds, the tests' clock), ends
// when its server goes, and on SIGTERM closes its client first: a client
// ended inside the library could keep JACK's metadata lock held.
//
// Usage: velka_test_sequencer CLIENT PORT
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr long long IntervalNs = 250000000;

std::atomic<bool> serverGone{false};
volatile std::sig_atomic_t stopAsked = 0;
jack_port_t *port = nullptr;
std::atomic<bool> playing{false};
long long nextNote = 0;
bool noteSounding = false;

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// On JACK's thread: neither allocates nor locks.
int process(jack_nframes_t frames, void *)
{
    void *buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    if (!playing.load(std::memory_order_acquire))
        return 0;
    const long long time = now();
    if (noteSounding) {
        const unsigned char off[] = {0x80, 60, 0};
        jack_midi_event_write(buffer, 0, off, sizeof off);
        noteSounding = false;
    }
    if (time >= nextNote) {
        const unsigned char on[] = {0x90, 60, 100};
        jack_midi_event_write(buffer, 0, on, sizeof on);
        noteSounding = true;
        nextNote = time + IntervalNs;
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIENT PORT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, askStop);
    jack_client_t *client = jack_client_open(argv[1], JackOptions(JackNoStartServer | JackUseExactName), nullptr);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_on_shutdown(client, shutDown, nullptr);
    if (!port || jack_activate(client) != 0) {
        std::fprintf(stderr, "cannot start\n");
        jack_client_close(client);
        return 1;
    }
    if (jack_connect(client, jack_port_name(port), argv[2]) != 0) {
        std::fprintf(stderr, "cannot join %s\n", argv[2]);
        jack_client_close(client);
        return 1;
    }
    std::printf("joined %lld\n", now());
    std::fflush(stdout);
    playing.store(true, std::memory_order_release);
    while (!serverGone.load() && !stopAsked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (serverGone.load())
        std::_Exit(0); // its client went with the server
    jack_client_close(client);
    return 0;
}
