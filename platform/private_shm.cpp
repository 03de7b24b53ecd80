// private_shm.cpp: every System V shared-memory segment this process makes
// is its owner's alone.
//
// SDL 2's X11 window surface asks for its segment with mode 0777, so any
// local user could attach it, read the live picture and paint into the
// window; no setting of SDL's changes that. The program defines shmget
// itself and exports it (CMakeLists.txt), so SDL 2, loaded later by the
// compatibility layer, binds to this one: the group's and others' bits are
// dropped from every request. An X server of another user then refuses to
// attach, and SDL falls back to ordinary puts, as it does on a remote one.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int shmget(key_t key, size_t size, int flags)
{
    return static_cast<int>(syscall(SYS_shmget, key, size, flags & ~0077));
}
