// peer_gl.cpp: Mesa's software OpenGL (llvmpipe), offscreen through EGL
// without a window, drawing the dumped frames into an RGBA8 framebuffer
// object of the dump's frame size.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "peer_draw_list.h"
#include "peer_harness.h"

namespace {

class gl_peer : public frame_renderer {
public:
    ~gl_peer() override
    {
        if (display_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
        }
    }
    const char* name() const override { return "llvmpipe"; }

    bool init(const scene_dump::file& dump, std::string& why) override
    {
        if (!open_context(why)) return false;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::fprintf(stderr, "GL renderer: %s\n", renderer ? renderer : "?");

        width_ = dump.width;
        height_ = dump.height;
        GLuint colour = 0, fbo = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            why = "framebuffer object incomplete";
            return false;
        }
        glViewport(0, 0, width_, height_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Window row y holds our row y, so the read-back rows come top first.
        glOrtho(0, width_, 0, height_, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);

        // One atlas for the whole frame: texture k in quadrant k, the last
        // quadrant white for the dots. With no texture or shader change
        // between them, a frame's triangles and dots go to GL in one draw
        // call, which is the cheapest way to keep our drawing order; only
        // polygons whose coordinates leave one tile need a repeating texture.
        // Filtered texels take their neighbours across the tile's edge: there
        // each quadrant holds the texture 2x2 and a tile is its middle, so
        // that the neighbours are the wrapped ones, as in our filler.
        if (dump.textures.size() > 3) {
            why = "more textures than the atlas holds";
            return false;
        }
        filter_ = dump.bilinear ? GL_LINEAR : GL_NEAREST;
        const int quadrant = dump.bilinear ? 512 : 256, side = 2 * quadrant, margin = (quadrant - 256) / 2;
        tile_offset_ = static_cast<float>(margin) / side;
        tile_scale_ = 256.f / side;
        std::vector<uint32_t> atlas(static_cast<size_t>(side) * side, 0xffffffffu);
        for (size_t k = 0; k < dump.textures.size(); ++k)
            for (int y = 0; y < quadrant; ++y)
                for (int x = 0; x < quadrant; ++x)
                    atlas[(y + quadrant * (k / 2)) * side + x + quadrant * (k % 2)] =
                        dump.textures[k].texels[((y - margin) & 255) * 256 + ((x - margin) & 255)] | 0xff000000u;
        // A round dot is one square of the atlas, its disc's texels white and
        // the rest transparent, cut to the dot limits; the alpha test, on for
        // the whole frame (every other texel is opaque), leaves out the
        // corners, so that the dots go in the triangles' draw call.
        if (peer_list::dots_are_discs(dump)) {
            for (const scene_dump::offset& o : dump.disc) disc_reach_ = std::max({disc_reach_, o.dx, -o.dx, o.dy, -o.dy});
            const int size = 2 * disc_reach_ + 1, at = quadrant + DISC_MARGIN;
            if (at + size + DISC_MARGIN > static_cast<int>(0.75f * side)) {
                why = "the dot is larger than the atlas holds";
                return false;
            }
            for (int y = at - DISC_MARGIN; y < at + size + DISC_MARGIN; ++y)
                for (int x = at - DISC_MARGIN; x < at + size + DISC_MARGIN; ++x) atlas[y * side + x] = 0x00ffffffu;
            for (const scene_dump::offset& o : dump.disc)
                atlas[(at + disc_reach_ + o.dy) * side + at + disc_reach_ + o.dx] = 0xffffffffu;
            disc_s0_ = static_cast<float>(at) / side;
            disc_s1_ = static_cast<float>(at + size) / side;
            const int32_t* l = dump.dot_limits;
            // Pixel edges: the first pixel inside starts at low + 1, the last
            // ends at high.
            dot_box_[0] = static_cast<float>(l[0] + 1), dot_box_[1] = static_cast<float>(l[1]);
            dot_box_[2] = static_cast<float>(l[2] + 1), dot_box_[3] = static_cast<float>(l[3]);
            glAlphaFunc(GL_GREATER, 0.5f);
            glEnable(GL_ALPHA_TEST);
        }
        atlas_ = make_texture(atlas.data(), side, GL_CLAMP_TO_EDGE);
        for (const scene_dump::texture& t : dump.textures) {
            std::vector<uint32_t> opaque(t.texels);
            for (uint32_t& v : opaque) v |= 0xff000000u;
            textures_.push_back(make_texture(opaque.data(), 256, GL_REPEAT));
        }
        for (int skip = 0; skip < 2; ++skip)
            for (const scene_dump::frame& f : dump.frames) {
                std::vector<op> ops;
                for (const peer_list::run& r : peer_list::build(dump, f, skip)) add(ops, r);
                frames_[skip].push_back(std::move(ops));
            }
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        pixels_.assign(static_cast<size_t>(width_) * height_, 0);
        clear_colour_ = {0, 0, 0, 0};
        render(0);
        if (glGetError() != GL_NO_ERROR) {
            why = "GL reported an error while drawing";
            return false;
        }
        return true;
    }

    void render(size_t k) override
    {
        glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const op& o : frames_[skip_][k]) {
            if (o.vertices.empty()) continue;
            glBindTexture(GL_TEXTURE_2D, o.texture);
            glTexCoordPointer(2, GL_FLOAT, sizeof(vertex), &o.vertices[0].s);
            glVertexPointer(2, GL_FLOAT, sizeof(vertex), &o.vertices[0].x);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vertex), &o.vertices[0].r);
            glDrawArrays(o.primitive, 0, static_cast<GLsizei>(o.vertices.size()));
        }
        // llvmpipe draws straight into the renderbuffer's memory: once it has
        // finished, the frame is there, as ours is in its target. Copying it
        // out is left to pixels(), which only the pixel counts call.
        glFinish();
    }

    void skip_unlit(bool skip) override { skip_ = skip; }

    void clear_for_count() override
    {
        // Every frame clears to this colour, which no texel or dot has (its
        // alpha is half way), so the pixels a frame leaves alone can be told.
        clear_colour_ = {1 / 255.f, 2 / 255.f, 3 / 255.f, 127 / 255.f};
        glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    const uint32_t* pixels(int& stride) override
    {
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels_.data());
        stride = width_;
        return pixels_.data();
    }

private:
    struct vertex {
        float x, y, s, t;
        uint8_t r, g, b, a;
    };
    struct op {
        GLuint texture = 0;
        GLenum primitive = GL_TRIANGLES;
        std::vector<vertex> vertices;
    };
    static constexpr int DISC_MARGIN = 4;

    bool open_context(std::string& why)
    {
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display)
            display_ = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            why = "no EGL display";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            why = "EGL has no desktop OpenGL";
            return false;
        }
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        eglChooseConfig(display_, attributes, &config, 1, &configs);
        context_ = eglCreateContext(display_, configs ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            why = "cannot make an EGL context current without a surface";
            return false;
        }
        return true;
    }

    GLuint make_texture(const uint32_t* texels, int size, GLint wrap)
    {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels);
        return id;
    }

    // Appends a run to the frame's draw calls: into the atlas call when it
    // can, as a call of its own with a repeating texture when it cannot.
    void add(std::vector<op>& ops, const peer_list::run& r)
    {
        const bool own = r.triangles && r.tiled;
        const bool discs = !r.triangles && disc_reach_ > 0;
        const GLenum primitive = r.triangles || discs ? GL_TRIANGLES : GL_POINTS;
        if (ops.empty() || own || ops.back().texture != atlas_ || ops.back().primitive != primitive) {
            ops.emplace_back();
            ops.back().texture = atlas_;
            ops.back().primitive = primitive;
        }
        op& o = ops.back();
        if (discs) {
            // The square around the centre pixel, texel for pixel, cut to
            // the dot limits.
            const float half = static_cast<float>(disc_reach_) + 0.5f, texel = (disc_s1_ - disc_s0_) / (2 * half);
            for (const peer_list::point& p : r.points) {
                const float x0 = std::max(p.x - half, dot_box_[0]), x1 = std::min(p.x + half, dot_box_[1]);
                const float y0 = std::max(p.y - half, dot_box_[2]), y1 = std::min(p.y + half, dot_box_[3]);
                if (!(x0 < x1 && y0 < y1)) continue;
                const float s0 = disc_s0_ + (x0 - (p.x - half)) * texel, s1 = disc_s0_ + (x1 - (p.x - half)) * texel;
                const float t0 = disc_s0_ + (y0 - (p.y - half)) * texel, t1 = disc_s0_ + (y1 - (p.y - half)) * texel;
                const uint8_t cr = static_cast<uint8_t>(p.colour >> 16), cg = static_cast<uint8_t>(p.colour >> 8),
                              cb = static_cast<uint8_t>(p.colour);
                const vertex corners[6] = {{x0, y0, s0, t0, cr, cg, cb, 255}, {x1, y0, s1, t0, cr, cg, cb, 255},
                                           {x1, y1, s1, t1, cr, cg, cb, 255}, {x0, y0, s0, t0, cr, cg, cb, 255},
                                           {x1, y1, s1, t1, cr, cg, cb, 255}, {x0, y1, s0, t1, cr, cg, cb, 255}};
                o.vertices.insert(o.vertices.end(), corners, corners + 6);
            }
            return;
        }
        if (!r.triangles) {
            // At a white texel, so the dot's colour passes unchanged.
            const float ws = 0.75f, wt = 0.75f;
            for (const peer_list::point& p : r.points)
                o.vertices.push_back({p.x, p.y, ws, wt, static_cast<uint8_t>(p.colour >> 16),
                                      static_cast<uint8_t>(p.colour >> 8), static_cast<uint8_t>(p.colour), 255});
            return;
        }
        if (own) {
            o.texture = textures_[r.texture];
            for (const peer_list::vertex& v : r.vertices)
                o.vertices.push_back({v.x, v.y, v.s * 2.f, v.t * 2.f, v.r, v.g, v.b, 255});
            ops.emplace_back();
            ops.back().texture = atlas_;
            return;
        }
        const float s0 = 0.5f * (r.texture % 2) + tile_offset_, t0 = 0.5f * (r.texture / 2) + tile_offset_;
        for (const peer_list::vertex& v : r.vertices)
            o.vertices.push_back({v.x, v.y, s0 + tile_scale_ * v.s, t0 + tile_scale_ * v.t, v.r, v.g, v.b, 255});
    }

    int width_ = scene_dump::CLASSIC_WIDTH, height_ = scene_dump::CLASSIC_HEIGHT;
    GLint filter_ = GL_NEAREST;
    float tile_offset_ = 0, tile_scale_ = 0.5f;  // a tile's place and size in its atlas quadrant
    int32_t disc_reach_ = 0;                     // pixels from a round dot's centre to its edge
    float disc_s0_ = 0, disc_s1_ = 0;            // its square in the atlas
    float dot_box_[4] = {0, 0, 0, 0};            // the dot limits' pixel edges: x from, to, y from, to
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint atlas_ = 0;
    std::vector<GLuint> textures_;
    std::vector<std::vector<op>> frames_[2];  // every item, and without the unlit mode
    bool skip_ = false;
    std::vector<uint32_t> pixels_;
    std::vector<float> clear_colour_;
};

}  // namespace

int main(int argc, char** argv)
{
    return peer_main(argc, argv, new gl_peer);
}
