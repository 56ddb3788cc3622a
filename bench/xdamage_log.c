/* Logs what the X server repaints on a display: one line per damage rectangle reported
 * on the root window (its children included), with the CLOCK_MONOTONIC time it arrived:
 *
 *     xdamage_log SECONDS        prints "ready" once listening, then "T X Y W H" lines
 *
 * The benchmarks read it to count the pixels a program sends after a move.
 * Build: cc -O2 -o xdamage_log xdamage_log.c -lX11 -lXdamage -lXfixes
 */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xdamage_log: cannot open the display\n");
        return 1;
    }
    int event, error;
    if (!XDamageQueryExtension(dpy, &event, &error)) {
        fprintf(stderr, "xdamage_log: the display has no DAMAGE extension\n");
        return 1;
    }
    /* Raw rectangles: every repaint is reported, not only the first since the last ask. */
    XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportRawRectangles);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    double end = now() + seconds;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    while (now() < end) {
        if (!XPending(dpy)) {
            int ms = (int)((end - now()) * 1000) + 1;
            if (poll(&pfd, 1, ms) <= 0) continue;
        }
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == event + XDamageNotify) {
                XDamageNotifyEvent* d = (XDamageNotifyEvent*)&e;
                printf("%.6f %d %d %d %d\n", now(), d->area.x, d->area.y, d->area.width, d->area.height);
            }
        }
        fflush(stdout);
    }
    XCloseDisplay(dpy);
    return 0;
}
