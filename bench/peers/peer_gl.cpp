// peer_gl.cpp: Mesa's software OpenGL (llvmpipe), offscreen through EGL
// without a window, drawing the dumped frames into a 320x200 RGBA8
// framebuffer object and reading the pixels back every frame.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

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

        GLuint colour = 0, fbo = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scene_dump::WIDTH, scene_dump::HEIGHT);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            why = "framebuffer object incomplete";
            return false;
        }
        glViewport(0, 0, scene_dump::WIDTH, scene_dump::HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Window row y holds our row y, so the read-back rows come top first.
        glOrtho(0, scene_dump::WIDTH, 0, scene_dump::HEIGHT, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glPointSize(1.f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);

        for (const scene_dump::texture& t : dump.textures) {
            GLuint id = 0;
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, t.texels.data());
            textures_.push_back(id);
        }
        // GL repeats the texture itself, so no run needs a 2x2 copy: the
        // coordinates go to GL in units of one tile.
        for (const scene_dump::frame& f : dump.frames) {
            std::vector<op> ops;
            for (const peer_list::run& r : peer_list::build(f)) ops.push_back(convert(r));
            frames_.push_back(std::move(ops));
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        pixels_.assign(static_cast<size_t>(scene_dump::WIDTH) * scene_dump::HEIGHT, 0);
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
        for (const op& o : frames_[k]) {
            if (o.texture) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, o.texture);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, sizeof(vertex), &o.vertices[0].s);
            } else {
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            glVertexPointer(2, GL_FLOAT, sizeof(vertex), &o.vertices[0].x);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(vertex), &o.vertices[0].r);
            glDrawArrays(o.points ? GL_POINTS : GL_TRIANGLES, 0, static_cast<GLsizei>(o.vertices.size()));
        }
        glReadPixels(0, 0, scene_dump::WIDTH, scene_dump::HEIGHT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels_.data());
    }

    void clear_for_count() override
    {
        // Every frame clears to this colour, which no texel or dot has (its
        // alpha is half way), so the pixels a frame leaves alone can be told.
        clear_colour_ = {1 / 255.f, 2 / 255.f, 3 / 255.f, 127 / 255.f};
        glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, scene_dump::WIDTH, scene_dump::HEIGHT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels_.data());
    }

    const uint32_t* pixels(int& stride) override
    {
        stride = scene_dump::WIDTH;
        return pixels_.data();
    }

private:
    struct vertex {
        float x, y, s, t;
        uint8_t r, g, b, a;
    };
    struct op {
        GLuint texture = 0;
        bool points = false;
        std::vector<vertex> vertices;
    };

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

    op convert(const peer_list::run& r)
    {
        op o;
        o.points = !r.triangles;
        if (o.points) {
            for (const peer_list::point& p : r.points)
                o.vertices.push_back({p.x, p.y, 0, 0, static_cast<uint8_t>(p.colour >> 16),
                                      static_cast<uint8_t>(p.colour >> 8), static_cast<uint8_t>(p.colour), 255});
            return o;
        }
        if (r.texture != scene_dump::NO_TEXTURE) o.texture = textures_[r.texture];
        const float scale = r.tiled ? 2.f : 1.f;
        for (const peer_list::vertex& v : r.vertices)
            o.vertices.push_back({v.x, v.y, v.s * scale, v.t * scale, v.r, v.g, v.b, 255});
        return o;
    }

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::vector<GLuint> textures_;
    std::vector<std::vector<op>> frames_;
    std::vector<uint32_t> pixels_;
    std::vector<float> clear_colour_;
};

}  // namespace

int main(int argc, char** argv)
{
    return peer_main(argc, argv, new gl_peer);
}
