// A sound module for the tests: a program of its own on the JACK server, as a
// musician's synthesizer is, with one MIDI input port "<client>:in". It prints
// "registered <port>" once its port is there, "started <time>" once it runs
// (JACK joins no port to a program before), then "message <time> <bytes in
// hex>" for every message that reaches it; times in nanoseconds of the steady
// clock, which is the tests' clock as well. Like a program slow to start, it
// can start a while after its port is there, or, with START_AFTER_MS -1, once
// it gets SIGUSR1. It ends when its server goes.
//
// Usage: velka_test_soundmodule CLIENT [START_AFTER_MS]
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct Arrival
{
    unsigned long long time;
    unsigned char size;
    unsigned char bytes[3];
};

constexpr unsigned Capacity = 1u << 14;
Arrival ring[Capacity];
std::atomic<unsigned> written{0};
std::atomic<bool> serverGone{false};
jack_port_t *port = nullptr;

unsigned long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// On JACK's thread: neither allocates nor locks. Messages longer than three
// bytes are not the tests' concern.
int process(jack_nframes_t frames, void *)
{
    void *buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t n = 0; n < count; ++n) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, n) != 0 || event.size == 0 || event.size > 3)
            continue;
        const unsigned slot = written.load(std::memory_order_relaxed);
        Arrival &arrival = ring[slot % Capacity];
        arrival.time = now();
        arrival.size = static_cast<unsigned char>(event.size);
        for (size_t byte = 0; byte < event.size; ++byte)
            arrival.bytes[byte] = event.buffer[byte];
        written.store(slot + 1, std::memory_order_release);
    }
    return 0;
}

void shutDown(void *)
{
    serverGone.store(true);
}

volatile std::sig_atomic_t startAsked = 0;

void askStart(int)
{
    startAsked = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s CLIENT [START_AFTER_MS]\n", argv[0]);
        return 2;
    }
    const int startAfterMs = argc == 3 ? std::atoi(argv[2]) : 0;
    // What a verbose server has its clients tell of every step is no test's concern.
    jack_set_info_function([](const char *) {});
    std::signal(SIGUSR1, askStart);
    jack_client_t *client = jack_client_open(argv[1], JackOptions(JackNoStartServer | JackUseExactName), nullptr);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    jack_on_shutdown(client, shutDown, nullptr);
    if (!port) {
        std::fprintf(stderr, "cannot register its port\n");
        return 1;
    }
    std::printf("registered %s\n", jack_port_name(port));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(startAfterMs));
    while (startAfterMs < 0 && !startAsked && !serverGone.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "cannot start\n");
        return 1;
    }
    std::printf("started %llu\n", now());
    std::fflush(stdout);
    unsigned read = 0;
    while (!serverGone.load()) {
        const unsigned until = written.load(std::memory_order_acquire);
        for (; read != until; ++read) {
            const Arrival &arrival = ring[read % Capacity];
            std::printf("message %llu", arrival.time);
            for (unsigned byte = 0; byte < arrival.size; ++byte)
                std::printf(" %02x", arrival.bytes[byte]);
            std::printf("\n");
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Its client went with the server: nothing is left to close or free.
    std::_Exit(0);
}
