// The child process of the event inheritance tests.
//
//   event_child open FD                      exit 0 when FD is open, 1 when it is not
//   event_child event FD auto|manual OP...   adopts the event FD and applies each OP in turn:
//                                            set, reset, wait (at most 10 seconds)
// Exit status: 0 done, 1 descriptor not open, 2 cannot adopt, 3 wait timed out or failed, 4 usage
// or a failed set/reset.
#include "platform/os/event.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "open") == 0)
        return ::fcntl(std::atoi(argv[2]), F_GETFD) >= 0 ? 0 : 1;
    if (argc < 4 || std::strcmp(argv[1], "event") != 0)
        return 4;
    EventReset reset = std::strcmp(argv[3], "auto") == 0 ? EventReset::kAuto : EventReset::kManual;
    Event event = Event::Adopt(std::atoi(argv[2]), reset);
    if (!event.IsValid())
        return 2;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "set") == 0) {
            if (!event.Set())
                return 4;
        } else if (std::strcmp(argv[i], "reset") == 0) {
            if (!event.Reset())
                return 4;
        } else if (std::strcmp(argv[i], "wait") == 0) {
            if (event.Wait(10000) != 0)
                return 3;
        } else {
            return 4;
        }
    }
    return 0;
}
