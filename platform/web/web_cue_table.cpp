// web_cue_table.cpp: the cue table's bytes (little-endian) and its walk.
#include "web_cue_table.h"

#include <cstring>

namespace {

constexpr char MAGIC[8] = {'S', 'O', 'C', 'U', 'E', 'S', '1', 0};
constexpr uint32_t HEADER_BYTES = 8 + 8 + 8 + 4;
constexpr uint32_t CUE_BYTES = 16;

void put(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t get(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

void web_cue_table_encode(uint64_t loop_start, uint64_t loop_end, const std::vector<web_cue>& cues,
                          std::vector<uint8_t>& out)
{
    out.insert(out.end(), MAGIC, MAGIC + 8);
    put(out, loop_start, 8);
    put(out, loop_end, 8);
    put(out, cues.size(), 4);
    for (const web_cue& c : cues) {
        put(out, c.kind, 4);
        put(out, c.data, 4);
        put(out, c.position, 8);
    }
}

int web_cue_table_decode(const uint8_t* bytes, uint32_t size, web_cue_table* table)
{
    if (!bytes || !table || size < HEADER_BYTES || std::memcmp(bytes, MAGIC, 8) != 0)
        return 0;
    const uint64_t loop_start = get(bytes + 8, 8);
    const uint64_t loop_end = get(bytes + 16, 8);
    const uint64_t count = get(bytes + 24, 4);
    if (loop_end <= loop_start || count == 0 || count > (size - HEADER_BYTES) / CUE_BYTES)
        return 0;
    std::vector<web_cue> cues(count);
    const uint8_t* p = bytes + HEADER_BYTES;
    for (web_cue& c : cues) {
        c.kind = static_cast<uint32_t>(get(p, 4));
        c.data = static_cast<uint32_t>(get(p + 4, 4));
        c.position = get(p + 8, 8);
        p += CUE_BYTES;
    }
    const web_cue& last = cues.back();
    if (last.kind != WEB_CUE_END || last.position != loop_end)
        return 0;
    table->loop_start = loop_start;
    table->loop_end = loop_end;
    table->cues.swap(cues);
    return 1;
}

web_cue_walk::web_cue_walk(const web_cue_table* table) : table_(table)
{
    const std::vector<web_cue>& cues = table_->cues;
    while (loop_index_ < cues.size() && cues[loop_index_].kind != WEB_CUE_END)
        ++loop_index_;
    ++loop_index_;
}

int web_cue_walk::next(web_cue* cue)
{
    const std::vector<web_cue>& cues = table_->cues;
    if (cues.empty() || !cue)
        return 0;
    if (index_ == cues.size()) {
        index_ = loop_index_ < cues.size() ? loop_index_ : cues.size() - 1;
        ++loops_;
    }
    *cue = cues[index_++];
    const uint64_t length = table_->loop_end - table_->loop_start;
    cue->position += loops_ * length;
    if (cue->kind == WEB_CUE_END)
        cue->data += static_cast<uint32_t>(loops_);
    return 1;
}
