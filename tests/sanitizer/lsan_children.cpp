// Linked into every test program of a sanitizer build. Tests that check a fatal stop run it
// in a forked child, which ends through exit() with its objects still allocated by design;
// leak checking stays on for the test process itself and is skipped in such children.
#include <unistd.h>

namespace {
const pid_t test_process = getpid();
}

extern "C" int __lsan_is_turned_off() { return getpid() != test_process; }
