/* xshm_floor_probe.c: the least a CPU-side presentation can cost on this X
 * server, without SDL: on a window of the root's size, write a centred box
 * of WIDTH x HEIGHT (memset of its rows) and put it with XShmPutImage and
 * XSync, 100 times 20 ms apart; prints the medians and p10s of both parts.
 *
 *   cc -O2 -o xshm_floor_probe bench/xshm_floor_probe.c -lX11 -lXext
 *   DISPLAY=:N ./xshm_floor_probe WIDTH HEIGHT
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { SAMPLES = 100, WARM_UP = 10 };

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: xshm_floor_probe WIDTH HEIGHT\n");
        return 2;
    }
    const int bw = atoi(argv[1]), bh = atoi(argv[2]);
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d)) {
        fprintf(stderr, "xshm_floor_probe: no display with MIT-SHM\n");
        return 1;
    }
    const int s = DefaultScreen(d);
    const int W = DisplayWidth(d, s), H = DisplayHeight(d, s);
    if (bw < 1 || bh < 1 || bw > W || bh > H) {
        fprintf(stderr, "xshm_floor_probe: the box must fit the %dx%d screen\n", W, H);
        return 2;
    }
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, W, H, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    XShmSegmentInfo si;
    XImage* im = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, NULL, &si, W, H);
    si.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * H, IPC_CREAT | 0600);
    si.shmaddr = im->data = shmat(si.shmid, NULL, 0);
    si.readOnly = False;
    XShmAttach(d, &si);
    XSync(d, False);
    shmctl(si.shmid, IPC_RMID, NULL);
    GC gc = XCreateGC(d, w, 0, NULL);
    const int x0 = (W - bw) / 2, y0 = (H - bh) / 2;
    double put[SAMPLES], write[SAMPLES];
    for (int i = 0; i < SAMPLES + WARM_UP; ++i) {
        const double t0 = now();
        for (int y = 0; y < bh; ++y)
            memset(im->data + (long)(y0 + y) * im->bytes_per_line + x0 * 4, i, (size_t)bw * 4);
        const double t1 = now();
        XShmPutImage(d, w, gc, im, x0, y0, x0, y0, bw, bh, False);
        XSync(d, False);
        const double t2 = now();
        if (i >= WARM_UP) {
            write[i - WARM_UP] = t1 - t0;
            put[i - WARM_UP] = t2 - t1;
        }
        const struct timespec pause = {0, 20000000};
        nanosleep(&pause, NULL);
    }
    qsort(put, SAMPLES, sizeof put[0], by_value);
    qsort(write, SAMPLES, sizeof write[0], by_value);
    printf("root %dx%d box %dx%d: write median %.3f p10 %.3f ms; put+sync median %.3f p10 %.3f ms\n", W, H, bw,
           bh, write[SAMPLES / 2] * 1e3, write[SAMPLES / 10] * 1e3, put[SAMPLES / 2] * 1e3, put[SAMPLES / 10] * 1e3);
    XShmDetach(d, &si);
    shmdt(si.shmaddr);
    XCloseDisplay(d);
    return 0;
}
