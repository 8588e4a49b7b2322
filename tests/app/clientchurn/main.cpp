// Other programs' clients coming and going on the JACK server, as a patchbay
// or a script that lists ports again and again makes them, only faster: a
// client opens and closes, and the next, for as long as this program runs.
// Every client of the server hears of each one that comes and of each one
// that goes. It prints "churning" once its first client has come and gone, and
// ends cleanly at SIGTERM, after the client it has open.
//
// Usage: velka_test_clientchurn CLIENT
#include <jack/jack.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stop = 0;

void onTerminate(int)
{
    stop = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLIENT\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, onTerminate);
    // What a verbose server has its clients tell of every step is no test's concern.
    jack_set_info_function([](const char *) {});
    bool told = false;
    while (!stop) {
        jack_client_t *client = jack_client_open(argv[1], JackNoStartServer, nullptr);
        if (!client)
            return 1;
        jack_client_close(client);
        if (!told) {
            std::printf("churning\n");
            std::fflush(stdout);
            told = true;
        }
    }
    return 0;
}
