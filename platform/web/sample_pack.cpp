// sample_pack.cpp: the packed samples' bits, most significant first. After
// the header, each block holds its stereo mode (2 bits) and two channels,
// each its predictor order (3 bits), Rice parameter (5 bits) and residuals:
// zigzagged, the quotient in unary (ones, then a zero), then k low bits.
// Predictors run on across blocks; the samples before the first are zero.
#include "sample_pack.h"

#include <cstring>

namespace {

// Packing cuts the frames into blocks, costs the left, right and side (left minus right) channels
// on their own with best_coding, and writes the cheapest two through bit_writer. Unpacking reads
// the same fields with bit_reader, adds each residual to the same prediction and works out the
// third channel from the two it read. Both sides keep a history for all three channels and move
// each on after every block. These must stay in step, as a block may code a channel that the block
// before left out.
constexpr char MAGIC[8] = {'S', 'O', 'P', 'A', 'C', 'K', '1', 0};
// The block length is not in the data, so both sides must use the same value. The last block takes
// what is left: 5000 frames make blocks of 4096 and 904.
constexpr uint32_t BLOCK = 4096;
// This is also the length of the history. The 3-bit field could hold 5 to 7, which the unpacker
// refuses.
constexpr int MAX_ORDER = 4;
constexpr int MAX_RICE = 24;
// A unary quotient longer than this is not from a block the packer chose
// its parameter for: it ends the unpacking.
constexpr uint32_t MAX_QUOTIENT = 1u << 20;

enum stereo_mode { LEFT_RIGHT = 0, LEFT_SIDE = 1, RIGHT_SIDE = 2 };

// Order n continues the polynomial through the last n samples. With 30, 20, 10 newest first, order
// 1 gives 30, order 2 gives 60 - 20 = 40 and order 3 gives 90 - 60 + 10 = 40. The sums are 64-bit
// because the weights could carry a 32-bit one over.
int64_t predict(const int32_t* h, int order)
{
    // h[0] is the newest sample before the one predicted.
    switch (order) {
    case 0: return 0;
    case 1: return h[0];
    case 2: return 2 * int64_t(h[0]) - h[1];
    case 3: return 3 * int64_t(h[0]) - 3 * int64_t(h[1]) + h[2];
    default: return 4 * int64_t(h[0]) - 6 * int64_t(h[1]) + 4 * int64_t(h[2]) - h[3];
    }
}

uint32_t zigzag(int32_t v)
{
    // Small values of either sign become small codes: 0, -1, 1, -2 give 0, 1, 2, 3. The right
    // shift makes all ones for a negative value, which flips the doubled bits.
    return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

int32_t unzigzag(uint32_t u)
{
    return static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1);
}

// Between calls `acc` holds fewer than eight bits, counted by `used`. They reach `out` only when a
// byte fills up or flush pads it, so flush must come after the last put.
struct bit_writer {
    std::vector<uint8_t>& out;
    uint32_t acc = 0;
    int used = 0;
    void put(uint32_t v, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++used == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                used = 0;
            }
        }
    }
    void ones(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            put(1, 1);
    }
    void flush()
    {
        if (used)
            put(0, 8 - used);
    }
};

struct bit_reader {
    const uint8_t* data;
    uint64_t bits;  // available
    uint64_t at = 0;
    bool failed = false;
    uint32_t get(int n)
    {
        // A read past the end takes nothing and returns 0, which looks like a real zero. Callers
        // have to check `failed` to tell them apart.
        if (at + n > bits) {
            failed = true;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at)
            v = v << 1 | ((data[at >> 3] >> (7 - (at & 7))) & 1);
        return v;
    }
    uint32_t unary()
    {
        uint32_t n = 0;
        // At the end of the data get returns 0, so the loop stops there too, with `failed` set.
        while (!failed && get(1) == 1)
            if (++n > MAX_QUOTIENT)
                failed = true;
        return n;
    }
};

// One channel's history of the last MAX_ORDER samples, newest first.
struct history {
    int32_t h[MAX_ORDER] = {0, 0, 0, 0};
    void push(int32_t v)
    {
        for (int i = MAX_ORDER - 1; i > 0; --i)
            h[i] = h[i - 1];
        h[0] = v;
    }
};

struct choice {
    // The cost starts at the largest value, so the first coding tried replaces it.
    int order = 0;
    int rice = 0;
    uint64_t bits = ~0ull;
};

// The residuals of `v` under `order`, from the history `start`.
void residuals(const int32_t* v, uint32_t n, history start, int order, std::vector<int32_t>& r)
{
    r.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        r[i] = static_cast<int32_t>(v[i] - predict(start.h, order));
        // The real sample goes into the history, just as the unpacker pushes the sample it
        // rebuilt. `start` is a copy, so the caller's history stays where it was.
        start.push(v[i]);
    }
}

choice best_coding(const int32_t* v, uint32_t n, const history& start)
{
    choice best;
    std::vector<int32_t> r;
    for (int order = 0; order <= MAX_ORDER; ++order) {
        residuals(v, n, start, order, r);
        uint64_t sum = 0;
        for (int32_t x : r)
            sum += zigzag(x);
        for (int k = 0; k <= MAX_RICE; ++k) {
            // The 8 bits are the order and parameter fields. Each residual then costs its
            // quotient, the closing zero and k low bits.
            uint64_t bits = 8;
            for (int32_t x : r)
                bits += (zigzag(x) >> k) + 1 + k;
            if (bits < best.bits)
                best = {order, k, bits};
            // One step up in k adds n bits and saves at most the sum of the quotients, which is no
            // more than sum >> k. With n = 4 and sum = 20, k = 3 leaves 2, so the search ends
            // there.
            if ((sum >> k) < n)
                break;  // larger parameters only add bits from here on
        }
    }
    return best;
}

void put_le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t get_le(const uint8_t* p)
{
    // The top byte is widened to unsigned first, as shifting it as an int could run into the sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void sample_pack(const int16_t* samples, uint32_t frames, uint32_t rate, std::vector<uint8_t>& out)
{
    out.insert(out.end(), MAGIC, MAGIC + 8);
    put_le(out, rate);
    put_le(out, frames);
    bit_writer w{out};
    history hist[3];  // left, right, side
    std::vector<int32_t> ch[3], r;
    for (uint32_t from = 0; from < frames; from += BLOCK) {
        const uint32_t n = frames - from < BLOCK ? frames - from : BLOCK;
        for (auto& c : ch)
            c.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            ch[0][i] = samples[2 * (from + i)];
            ch[1][i] = samples[2 * (from + i) + 1];
            ch[2][i] = ch[0][i] - ch[1][i];
        }
        choice c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = best_coding(ch[k].data(), n, hist[k]);
        // The 2-bit mode costs the same in all three cases, so it is left out. Ties go to the
        // earlier mode.
        const uint64_t cost[3] = {c[0].bits + c[1].bits, c[0].bits + c[2].bits, c[1].bits + c[2].bits};
        const int mode = cost[0] <= cost[1] && cost[0] <= cost[2] ? LEFT_RIGHT : cost[1] <= cost[2] ? LEFT_SIDE : RIGHT_SIDE;
        const int coded[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        w.put(static_cast<uint32_t>(mode), 2);
        for (int j = 0; j < 2; ++j) {
            const int k = coded[mode][j];
            w.put(static_cast<uint32_t>(c[k].order), 3);
            w.put(static_cast<uint32_t>(c[k].rice), 5);
            residuals(ch[k].data(), n, hist[k], c[k].order, r);
            for (int32_t x : r) {
                const uint32_t u = zigzag(x);
                w.ones(u >> c[k].rice);
                w.put(0, 1);
                // A residual of -3 with parameter 1 has the code 5: two ones, a zero, then the low
                // bit 1, so 1101.
                w.put(u & ((1u << c[k].rice) - 1), c[k].rice);
            }
        }
        // Every channel's history moves on, coded or not.
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < n; ++i)
                hist[k].push(ch[k][i]);
    }
    w.flush();
}

int sample_unpack(const uint8_t* bytes, uint32_t size, std::vector<int16_t>* samples, uint32_t* rate)
{
    if (!bytes || !samples || !rate || size < 16 || std::memcmp(bytes, MAGIC, 8) != 0)
        return 0;
    const uint32_t frames = get_le(bytes + 12);
    // Each frame takes at least two bits: more frames than that cannot be there.
    if (frames > (size - 16) * 4ull)
        return 0;
    // The check above bounds this buffer to 16 times the packed bytes, whatever frame count the
    // header gives.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    bit_reader rd{bytes + 16, (size - 16) * 8ull};
    history hist[3];
    std::vector<int32_t> ch[3];
    for (uint32_t from = 0; from < frames && !rd.failed; from += BLOCK) {
        const uint32_t n = frames - from < BLOCK ? frames - from : BLOCK;
        const uint32_t mode = rd.get(2);
        // Mode 3 fits the field but has no row in the table below.
        if (mode > RIGHT_SIDE)
            return 0;
        const int coded[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (auto& c : ch)
            c.resize(n);
        for (int j = 0; j < 2 && !rd.failed; ++j) {
            const int k = coded[mode][j];
            const int order = static_cast<int>(rd.get(3));
            const int rice = static_cast<int>(rd.get(5));
            if (order > MAX_ORDER || rice > MAX_RICE)
                return 0;
            // The block is decoded on a copy, since hist[k] moves on once for all three channels
            // at the end of the block.
            history h = hist[k];
            for (uint32_t i = 0; i < n && !rd.failed; ++i) {
                const uint32_t q = rd.unary();
                const uint32_t u = (q << rice) | rd.get(rice);
                const int64_t v = predict(h.h, order) + unzigzag(u);
                // Left and right are 16-bit, the side 17.
                if (v < -65536 || v > 65535)
                    return 0;
                ch[k][i] = static_cast<int32_t>(v);
                h.push(ch[k][i]);
            }
        }
        if (rd.failed)
            return 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Side is left minus right, so left 100 and side 10 give right 90.
            if (mode == LEFT_SIDE)
                ch[1][i] = ch[0][i] - ch[2][i];
            else if (mode == RIGHT_SIDE)
                ch[0][i] = ch[1][i] + ch[2][i];
            else
                ch[2][i] = ch[0][i] - ch[1][i];
            // Two channels in range can still give a third outside it: left 30000 and side -10000
            // would make right 40000.
            if (ch[0][i] < -32768 || ch[0][i] > 32767 || ch[1][i] < -32768 || ch[1][i] > 32767)
                return 0;
            out[2 * (from + i)] = static_cast<int16_t>(ch[0][i]);
            out[2 * (from + i) + 1] = static_cast<int16_t>(ch[1][i]);
        }
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < n; ++i)
                hist[k].push(ch[k][i]);
    }
    if (rd.failed)
        return 0;
    // The caller's vector and rate change only here, once every block has decoded.
    samples->swap(out);
    *rate = get_le(bytes + 8);
    return 1;
}
