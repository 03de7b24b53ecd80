// sdlptc_music.h: the module music player object: loads one XM module from a
// file or the program's resources, plays it looping, sets its volume and
// installs instrument syncs. Operations answer what the player answered; the
// single status word makes every step after a failure do nothing.
#pragma once

#include <cstdint>

#include "module_player.h"

class _kynBassModPlayer {
public:
    int32_t status = 0;  // 0 unusable; 1 ready; module handle; play/pause result

    // Starts the output on the default device; status 1 when ready, 0
    // otherwise.
    _kynBassModPlayer();
    // The same on `device` (MODULE_DEVICE_DEFAULT or MODULE_DEVICE_NONE) with
    // the player's init flags (MODULE_DECODE).
    _kynBassModPlayer(int device, uint32_t flags);
    ~_kynBassModPlayer();
    _kynBassModPlayer(const _kynBassModPlayer&) = delete;
    _kynBassModPlayer& operator=(const _kynBassModPlayer&) = delete;

    // The constructor's steps again.
    int init();
    int init(int device, uint32_t flags);
    // Stops the output and releases everything; always 1.
    int free();

    int loadFile(const char* path);
    // Looks `name` up among the program's raw-data resources.
    int loadResource(const char* name);
    int playFile(const char* path);
    int playResource(const char* name);
    int play();
    int pause();

    // Volume in percent, clamped to 0..100; 0 without touching the output
    // while the player is not usable.
    int setVolume(int volume);

    // Sync on `instrument` (counted from 0) playing `note` (0..119 for C-0 ..
    // B-9, -1 for any); the sync handle, 0 on failure.
    uint32_t setSync(module_sync_proc callback, int instrument, int note);
    // Sync on the end of each pass of the module (its order list ran out);
    // the handle, 0 on failure.
    uint32_t setEndSync(module_sync_proc callback);
    int removeSync(uint32_t handle);

    // What setSync sends: the note clamped to -1..119 in the high word, the
    // instrument counted from 1 in the low word.
    static uint32_t syncParameter(int instrument, int note);
};
