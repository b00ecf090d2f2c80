/* Starts a program and prints the milliseconds until a window with the given title is mapped.
 * Usage: wait_mapped TITLE PROGRAM [ARGS...]   (the program is left running; its pid goes to
 * stderr). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int find(Display* d, Window w, const char* title)
{
    char* name = NULL;
    XWindowAttributes a;
    if (XFetchName(d, w, &name) && name) {
        int match = strcmp(name, title) == 0;
        XFree(name);
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return 1;
    }
    Window root, parent, *kids = NULL;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n))
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = find(d, kids[i], title);
    if (kids)
        XFree(kids);
    return found;
}

/* Windows come and go while the tree is walked; one that went is simply not the one. */
static int ignore_errors(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    XSetErrorHandler(ignore_errors);
    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        /* Not our stdout: whoever reads it would wait for the program to end. */
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    while (now_ms() - start < 30000) {
        if (find(d, DefaultRootWindow(d), argv[1])) {
            printf("%.1f\n", now_ms() - start);
            fprintf(stderr, "%d\n", (int)pid);
            return 0;
        }
        usleep(1000);
    }
    kill(pid, SIGKILL);
    return 1;
}
