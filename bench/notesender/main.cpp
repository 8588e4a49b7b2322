// A reference client for the benches that end JACK servers: a program of its
// own with one MIDI output port, joined to the port it is given, that plays a
// note every 250 ms from its process callback, as long as its server runs.
// What it needs from a server that has just started (a client, a port, a
// join, its cycles) is what Velka needs, without any news of the server that
// went: the time its notes take to arrive is what the server gives any client
// at that moment.
//
// Usage: velka_bench_notesender CLIENT PORT
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr jack_nframes_t NotesPerSecond = 4;

jack_port_t *port = nullptr;
std::atomic<bool> serverGone{false};
// Frames until the next note on, counted on JACK's thread only.
jack_nframes_t untilNote = 0;
bool noteSounding = false;

// On JACK's thread: neither allocates nor locks.
int process(jack_nframes_t frames, void *client)
{
    void *buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    if (untilNote >= frames) {
        untilNote -= frames;
        return 0;
    }
    const unsigned char status = noteSounding ? 0x80 : 0x90;
    const unsigned char note[3] = {status, 60, 100};
    jack_midi_event_write(buffer, untilNote, note, sizeof note);
    noteSounding = !noteSounding;
    untilNote = jack_get_sample_rate(static_cast<jack_client_t *>(client)) / NotesPerSecond / 2;
    return 0;
}

void shutDown(void *)
{
    serverGone.store(true);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLIENT PORT\n", argv[0]);
        return 2;
    }
    jack_client_t *client = jack_client_open(argv[1], JackOptions(JackNoStartServer | JackUseExactName), nullptr);
    if (!client) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!port) {
        std::fprintf(stderr, "cannot register its port\n");
        return 1;
    }
    jack_set_process_callback(client, process, client);
    jack_on_shutdown(client, shutDown, nullptr);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "cannot start\n");
        return 1;
    }
    // The port it plays to may come a moment after this program.
    while (!serverGone.load() && jack_connect(client, jack_port_name(port), argv[2]) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!serverGone.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Its client went with the server: nothing is left to close or free.
    std::_Exit(0);
}
