// xm_cue_rule.h: when an XM row's note starts, as libxmp reports the row on
// each tick. The player's syncs and the module tools follow this one rule.
#pragma once

#include <xmp.h>

// libxmp's event.note is the XM note + 12: 13 is C-0, 1..128 are notes,
// 129 and above key-off and cuts.
constexpr int XM_EVENT_NOTE_BASE = 13;
constexpr int XM_EVENT_LAST_NOTE = 128;

namespace xm_cue_detail {

// libxmp keeps XM effect numbers; E-commands stay effect 0x0E with the
// sub-command in the high nibble of the parameter.
constexpr int FX_TONE_PORTA = 0x03, FX_TONE_PORTA_VSLIDE = 0x05, FX_EXTENDED = 0x0E;
constexpr int EXTENDED_NOTE_DELAY = 0xD;

inline bool is_tone_porta(int fx) { return fx == FX_TONE_PORTA || fx == FX_TONE_PORTA_VSLIDE; }

}  // namespace xm_cue_detail

// The tick of its row on which the event's note starts: 0, or x for a note
// delay EDx. Only the effect column can hold one: libxmp turns the XM volume
// column into the second effect (volume and panning slides, fine slides as
// EAx/EBx, vibrato, tone portamento), never into a delay.
inline int xm_note_tick(const xmp_event& e)
{
    using namespace xm_cue_detail;
    if (e.fxt == FX_EXTENDED && (e.fxp >> 4) == EXTENDED_NOTE_DELAY)
        return e.fxp & 0x0F;
    return 0;
}

// True if the event starts a note on tick `tick` of a row of `speed` ticks.
// Tone portamento (either column, the volume column's Fx included) slides
// the playing note instead; a delay past the row starts none; retriggers on
// later ticks are not new notes.
inline bool xm_starts_note(const xmp_event& e, int tick, int speed)
{
    using namespace xm_cue_detail;
    if (e.note < 1 || e.note > XM_EVENT_LAST_NOTE)
        return false;
    if (is_tone_porta(e.fxt) || is_tone_porta(e.f2t))
        return false;
    const int start = xm_note_tick(e);
    return start < speed && tick == start;
}
