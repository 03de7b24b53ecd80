// music.cpp: the intro's music: start-up, the cues handed to the frame loop,
// the fade-out and shutdown.
#include "music.h"

#include "checked_alloc.h"
#include "cue_mailbox.h"
#include "fatal.h"
#include "sdlptc_music.h"
#include "typewriter.h"

namespace {

_kynBassModPlayer* player = nullptr;
uint32_t music_sync = 0;
uint32_t end_sync = 0;
int32_t music_volume = MUSIC_START_VOLUME;
int first_pass_over = 0;

// On the player's thread: nothing but the hand-over.
void post_cue(uint32_t handle, uint32_t data)
{
    cue_mailbox_post(handle, data);
}

void answer_cue(uint32_t handle, uint32_t data)
{
    if (handle == 0)
        return;
    if (handle == music_sync)
        music_sync_proc(handle, data);
    else if (handle == end_sync)
        first_pass_over = 1;
}

}  // namespace

void music_start(music_output output)
{
    cue_mailbox_clear();
    first_pass_over = 0;
    const int device = output == MUSIC_SPEAKERS ? MODULE_DEVICE_DEFAULT : MODULE_DEVICE_NONE;
    const uint32_t flags = output == MUSIC_DECODE ? MODULE_DECODE : 0;
    player = new (__FILE__, __LINE__, "player") _kynBassModPlayer(device, flags);
    music_volume = MUSIC_START_VOLUME;
    if (player->status == 0)
        fatal_failure("can't initialize player!");
    module_player_set_sync_lead(MUSIC_CUE_LEAD_US);
    if (player->loadResource(MUSIC_RESOURCE) == 0)
        fatal_failure("can't load modfile '%s'!", MUSIC_RESOURCE);
    player->setVolume(MUSIC_START_VOLUME);
    music_sync = player->setSync(post_cue, MUSIC_CUE_INSTRUMENT, -1);
    end_sync = player->setEndSync(post_cue);
    if (music_sync == 0 || end_sync == 0)
        fatal_failure("can't set syncproc!");
    if (player->play() == 0)
        fatal_failure("can't play module!");
}

void music_take_cues()
{
    uint32_t handle = 0, data = 0;
    // What the player's thread has handed over, then what is due but that
    // thread has not woken for yet (it may wake late on a busy machine).
    while (cue_mailbox_take(&handle, &data))
        answer_cue(handle, data);
    while (module_music_take_heard_cue(&handle, &data))
        answer_cue(handle, data);
}

uint32_t music_cue_lead_us(uint32_t phase_ms)
{
    const uint64_t us = static_cast<uint64_t>(phase_ms) * 1000;
    if (us < MUSIC_CUE_LEAD_US)
        return MUSIC_CUE_LEAD_US;
    return us < MODULE_MAX_SYNC_LEAD_US ? static_cast<uint32_t>(us) : MODULE_MAX_SYNC_LEAD_US;
}

void music_lead_to_phase(uint32_t phase_ms)
{
    module_player_set_sync_lead(music_cue_lead_us(phase_ms));
}

int music_first_pass_over()
{
    return first_pass_over;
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
    player->removeSync(end_sync);
    music_sync = 0;
    end_sync = 0;
    player->pause();
    player->free();
    cue_mailbox_clear();
}

void music_destroy()
{
    delete player;
    player = nullptr;
}

uint32_t music_render(int16_t* out, uint32_t frames)
{
    return player ? module_music_render(out, frames) : 0;
}

int music_take_decoded_cue(uint32_t* handle, uint32_t* data, uint64_t* position)
{
    return player ? module_music_take_cue(handle, data, position) : 0;
}

uint64_t music_pass_length()
{
    return player ? module_music_pass_length() : 0;
}

_kynBassModPlayer* music_player()
{
    return player;
}

int32_t music_volume_now()
{
    return music_volume;
}

uint32_t music_cue_sync()
{
    return music_sync;
}
