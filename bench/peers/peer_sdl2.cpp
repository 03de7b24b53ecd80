// peer_sdl2.cpp: SDL2's software renderer drawing the dumped frames into a
// 32-bit surface of the dump's frame size, alternating with our renderer.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <string>
#include <vector>

#include "peer_draw_list.h"
#include "peer_harness.h"

namespace {

class sdl2_peer : public frame_renderer {
public:
    ~sdl2_peer() override
    {
        for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
        for (SDL_Texture* t : tiled_) SDL_DestroyTexture(t);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        SDL_Quit();
    }
    const char* name() const override { return "sdl2"; }

    bool init(const scene_dump::file& dump, std::string& why) override
    {
        if (SDL_Init(0) != 0) return fail(why);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, dump.width, dump.height, 32, SDL_PIXELFORMAT_RGB888);
        if (!surface_) return fail(why);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) return fail(why);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        // Where ours filters its texels, the peer is asked to as well.
        const SDL_ScaleMode scale = dump.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        for (const scene_dump::texture& t : dump.textures) {
            SDL_Texture* plain = make_texture(t.texels.data(), 256, scale);
            const std::vector<uint32_t> big = peer_list::tile_2x2(t.texels);
            SDL_Texture* tiled = make_texture(big.data(), 512, scale);
            if (!plain || !tiled) return fail(why);
            textures_.push_back(plain);
            tiled_.push_back(tiled);
        }
        for (int skip = 0; skip < 2; ++skip)
            for (const scene_dump::frame& f : dump.frames) {
                std::vector<op> ops;
                for (const peer_list::run& r : peer_list::build(dump, f, skip)) ops.push_back(convert(r));
                frames_[skip].push_back(std::move(ops));
            }
        // One frame up front: a refused call shows here rather than as a fast
        // frame that drew nothing.
        for (size_t k = 0; k < frames_[0].size(); ++k)
            if (!draw(k)) return fail(why);
        return true;
    }

    void render(size_t k) override { draw(k); }

    void skip_unlit(bool skip) override { skip_ = skip; }

    void clear_for_count() override { SDL_FillRect(surface_, nullptr, 0x7f010203u); }

    const uint32_t* pixels(int& stride) override
    {
        stride = surface_->pitch / 4;
        return static_cast<const uint32_t*>(surface_->pixels);
    }

private:
    struct colour_run {
        uint32_t colour;
        std::vector<SDL_FPoint> points;
        std::vector<SDL_FRect> rects;
    };
    struct op {
        SDL_Texture* texture = nullptr;
        std::vector<SDL_Vertex> vertices;
        std::vector<colour_run> points;  // SDL2 draws points and rectangles in one colour per call
    };

    static bool fail(std::string& why)
    {
        why = SDL_GetError();
        return false;
    }

    SDL_Texture* make_texture(const uint32_t* texels, int size, SDL_ScaleMode scale)
    {
        SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, size, size);
        if (!t) return nullptr;
        SDL_UpdateTexture(t, nullptr, texels, size * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(t, scale);
        return t;
    }

    op convert(const peer_list::run& r)
    {
        op o;
        if (!r.triangles && r.spans.empty()) {
            for (const peer_list::point& p : r.points) {
                if (o.points.empty() || o.points.back().colour != p.colour) o.points.push_back({p.colour, {}, {}});
                o.points.back().points.push_back({p.x, p.y});
            }
            return o;
        }
        if (!r.triangles) {
            // A round dot is the rectangles of its rows.
            for (const peer_list::span& p : r.spans) {
                if (o.points.empty() || o.points.back().colour != p.colour) o.points.push_back({p.colour, {}, {}});
                o.points.back().rects.push_back(
                    {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.length), 1.f});
            }
            return o;
        }
        if (r.texture != scene_dump::NO_TEXTURE) o.texture = (r.tiled ? tiled_ : textures_)[r.texture];
        for (const peer_list::vertex& v : r.vertices)
            o.vertices.push_back({{v.x, v.y}, {v.r, v.g, v.b, 255}, {v.s, v.t}});
        return o;
    }

    bool draw(size_t k)
    {
        bool ok = true;
        for (const op& o : frames_[skip_][k]) {
            if (!o.vertices.empty()) {
                ok &= SDL_RenderGeometry(renderer_, o.texture, o.vertices.data(), static_cast<int>(o.vertices.size()),
                                         nullptr, 0) == 0;
            }
            for (const colour_run& c : o.points) {
                SDL_SetRenderDrawColor(renderer_, c.colour >> 16 & 255, c.colour >> 8 & 255, c.colour & 255, 255);
                if (!c.points.empty())
                    ok &= SDL_RenderDrawPointsF(renderer_, c.points.data(), static_cast<int>(c.points.size())) == 0;
                if (!c.rects.empty())
                    ok &= SDL_RenderFillRectsF(renderer_, c.rects.data(), static_cast<int>(c.rects.size())) == 0;
            }
        }
        ok &= SDL_RenderFlush(renderer_) == 0;
        return ok;
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::vector<SDL_Texture*> textures_, tiled_;
    std::vector<std::vector<op>> frames_[2];  // every item, and without the unlit mode
    bool skip_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    return peer_main(argc, argv, new sdl2_peer);
}
