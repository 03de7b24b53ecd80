// fake_video_module.cpp: a video module of another contract, for the
// loader's handshake: its entry, called as the program's, crashes. Built
// without an interface number, or with FAKE_INTERFACE as one.
#include <cstdint>

extern "C" {

#ifdef FAKE_INTERFACE
__attribute__((visibility("default"))) extern const uint32_t silent_video_interface = FAKE_INTERFACE;
#endif

__attribute__((visibility("default"))) int* silent_video_writer_open(int* counter)
{
    *counter += 1;  // the program's first argument is a constant string
    return counter;
}
}
