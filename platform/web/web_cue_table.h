// web_cue_table.h: the music's cues as the browser build embeds them: the
// cues of the first pass and of one loop, with their sample positions, and
// where the loop starts and ends. Past the table, the loop's cues repeat one
// loop length later each time, their end cues counting the passes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t WEB_CUE_INSTRUMENT = 1;  // data: note << 16 | instrument
constexpr uint32_t WEB_CUE_END = 2;         // data: passes completed

struct web_cue {
    uint32_t kind;
    uint32_t data;
    uint64_t position;  // the sample at which it is heard
};

struct web_cue_table {
    uint64_t loop_start = 0;  // the first pass's end
    uint64_t loop_end = 0;    // the second pass's end: the samples there are
    std::vector<web_cue> cues;  // in the order rendered, ending with the second end cue
};

// Appends the table's bytes to `out`.
void web_cue_table_encode(uint64_t loop_start, uint64_t loop_end, const std::vector<web_cue>& cues,
                          std::vector<uint8_t>& out);
// 1 and the table for bytes that web_cue_table_encode wrote with a loop of at
// least one sample ending on an end cue; 0 for anything else.
int web_cue_table_decode(const uint8_t* bytes, uint32_t size, web_cue_table* table);

// Walks a decoded table without end: the cues of the first pass, then the
// loop's over and over.
class web_cue_walk {
public:
    explicit web_cue_walk(const web_cue_table* table);
    // The next cue in order; 0 for an empty table.
    int next(web_cue* cue);

private:
    const web_cue_table* table_;
    std::size_t index_ = 0;
    std::size_t loop_index_ = 0;  // the first cue after the first end cue
    uint64_t loops_ = 0;
};
