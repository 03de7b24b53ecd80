// sdlptc_music.cpp: the module music player object over the module player.
#include "sdlptc_music.h"

#include "resources.h"

namespace {

// Drives the module player and uses one status word as the gate between steps. init shuts down any
// running output, checks the player's version and starts the output. A load frees the previous
// module and stores the new handle in status. play and pause act only while status is nonzero and
// then overwrite it with their own result. The sync calls do not consult status.
constexpr int OUTPUT_RATE = 44100;
// Volume ramping, looping, notes stop at a position jump.
constexpr uint32_t LOAD_FLAGS = MODULE_RAMP | MODULE_LOOP | MODULE_STOP_ON_JUMP;
constexpr int LOWEST_NOTE = -1;  // any note
constexpr int HIGHEST_NOTE = 119;

}  // namespace

_kynBassModPlayer::_kynBassModPlayer()
{
    init();
}

_kynBassModPlayer::_kynBassModPlayer(int device, uint32_t flags)
{
    init(device, flags);
}

_kynBassModPlayer::~_kynBassModPlayer()
{
    module_player_free();
    status = 0;
}

int _kynBassModPlayer::init()
{
    return init(MODULE_DEVICE_DEFAULT, 0);
}

int _kynBassModPlayer::init(int device, uint32_t flags)
{
    status = 0;
    // Release the output first, so init can be run again on the same object.
    module_player_free();
    if (module_player_version() != MODULE_PLAYER_VERSION)
        return status;
    status = module_player_init(device, OUTPUT_RATE, flags) ? 1 : 0;
    return status;
}

int _kynBassModPlayer::free()
{
    module_player_free();
    status = 0;
    return 1;
}

int _kynBassModPlayer::loadFile(const char* path)
{
    // The old module goes before the new load, so a failed load leaves nothing to play.
    module_music_free();
    status = static_cast<int32_t>(module_music_load(0, path, 0, 0, LOAD_FLAGS));
    return status;
}

int _kynBassModPlayer::loadResource(const char* name)
{
    module_music_free();
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!resource_find("RT_RCDATA", name, &data, &size)) {
        status = 0;
        return status;
    }
    // Our player needs the block's length to stay inside it.
    status = static_cast<int32_t>(module_music_load(1, data, 0, size, LOAD_FLAGS));
    return status;
}

int _kynBassModPlayer::playFile(const char* path)
{
    // The result needs no test here: a failed load leaves status 0, and play then does nothing.
    loadFile(path);
    return play();
}

int _kynBassModPlayer::playResource(const char* name)
{
    loadResource(name);
    return play();
}

int _kynBassModPlayer::play()
{
    if (status != 0)
        status = module_music_play();
    return status;
}

int _kynBassModPlayer::pause()
{
    if (status != 0)
        status = module_music_pause();
    return status;
}

int _kynBassModPlayer::setVolume(int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > 100)
        volume = 100;
    if (status == 0)
        return 0;
    // The answer is returned without being stored, so a failed volume change does not block play
    // or pause.
    return module_player_set_volume(static_cast<uint32_t>(volume));
}

uint32_t _kynBassModPlayer::syncParameter(int instrument, int note)
{
    int16_t n = static_cast<int16_t>(note);
    if (n < LOWEST_NOTE)
        n = LOWEST_NOTE;
    if (n > HIGHEST_NOTE)
        n = HIGHEST_NOTE;
    // Instrument 2 with note 60 gives 0x003C0003; instrument 0 with any note (-1) gives
    // 0xFFFF0001.
    return (static_cast<uint32_t>(static_cast<uint16_t>(n)) << 16) |
           static_cast<uint16_t>(instrument + 1);
}

uint32_t _kynBassModPlayer::setSync(module_sync_proc callback, int instrument, int note)
{
    return module_music_set_sync(MODULE_SYNC_INSTRUMENT, syncParameter(instrument, note), callback);
}

uint32_t _kynBassModPlayer::setEndSync(module_sync_proc callback)
{
    return module_music_set_sync(MODULE_SYNC_END, 0, callback);
}

int _kynBassModPlayer::removeSync(uint32_t handle)
{
    return module_music_remove_sync(handle);
}
