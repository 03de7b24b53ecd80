// music.cpp: the intro's music: start-up, the fade-out and shutdown.
#include "music.h"

#include "checked_alloc.h"
#include "fatal.h"
#include "sdlptc_music.h"
#include "typewriter.h"

namespace {

_kynBassModPlayer* player = nullptr;
uint32_t music_sync = 0;
int32_t music_volume = MUSIC_START_VOLUME;

}  // namespace

void music_start()
{
    player = new (__FILE__, __LINE__, "player") _kynBassModPlayer;
    music_volume = MUSIC_START_VOLUME;
    if (player->status == 0)
        fatal_failure("can't initialize player!");
    if (player->loadResource(MUSIC_RESOURCE) == 0)
        fatal_failure("can't load modfile '%s'!", MUSIC_RESOURCE);
    player->setVolume(MUSIC_START_VOLUME);
    music_sync = player->setSync(music_sync_proc, MUSIC_CUE_INSTRUMENT, -1);
    if (music_sync == 0)
        fatal_failure("can't set syncproc!");
    if (player->play() == 0)
        fatal_failure("can't play module!");
}

void music_fade_step()
{
    if (!player)
        return;
    player->setVolume(music_volume < 0 ? 0 : music_volume);
    music_volume -= MUSIC_FADE_STEP;
}

void music_stop()
{
    if (!player)
        return;
    player->removeSync(music_sync);
    music_sync = 0;
    player->pause();
    player->free();
}

void music_destroy()
{
    delete player;
    player = nullptr;
}

_kynBassModPlayer* music_player()
{
    return player;
}

int32_t music_volume_now()
{
    return music_volume;
}
