// cue_mailbox.h: hands the music's cues from the player's thread to the
// frame loop's: a lock-free queue of one producer and one consumer.
#pragma once

#include <cstdint>

// Cues that can wait at once: many frames' worth of the densest music.
constexpr uint32_t CUE_MAILBOX_CAPACITY = 32;

// From the one producer thread: 1, or 0 when the mailbox is full (the cue is
// dropped).
int cue_mailbox_post(uint32_t handle, uint32_t data);

// On the consumer's thread: the oldest cue; 1 when one was taken.
int cue_mailbox_take(uint32_t* handle, uint32_t* data);

// On the consumer's thread: drops every waiting cue.
void cue_mailbox_clear();
