/* Launches a program as a desktop's launcher does, with startup notification: takes the X
 * server's time now, broadcasts "new:" for an id that carries it, runs the program with
 * DESKTOP_STARTUP_ID set to that id, and watches the root window's startup messages. Prints, as
 * they come: "id ID", "exit STATUS" when the program ends, "message TEXT" for every startup
 * message seen and "removed WINDOW" for each "remove:" of the launch, with the window that sent
 * it (by its id the sending client is known: a window manager removes a launch itself once it
 * has waited long enough). Ends once the program has ended and its launch was removed, or after
 * SECONDS (status 1). With --token the id is the
 * activation token too (XDG_ACTIVATION_TOKEN), as GNOME Shell gives it, and the launch is
 * over once the program has ended.
 * Usage: launch [--token] NAME SECONDS PROGRAM [ARGS...] */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* A message being put together from its pieces, by the window that sends it. */
struct pending {
    Window from;
    char text[4096];
    size_t length;
};
static struct pending pendings[16];

static void say(const char* what, const char* text)
{
    printf("%s%s%s\n", what, text ? " " : "", text ? text : "");
    fflush(stdout);
}

/* The value of ID= in a message, quoted or not, into `id`. */
static int message_id(const char* text, char* id, size_t size)
{
    const char* at = strstr(text, "ID=");
    size_t n = 0;
    if (!at)
        return 0;
    at += 3;
    if (*at == '"') {
        for (++at; *at && *at != '"' && n + 1 < size; ++at) {
            if (*at == '\\' && at[1])
                ++at;
            id[n++] = *at;
        }
    } else {
        while (*at && *at != ' ' && n + 1 < size)
            id[n++] = *at++;
    }
    id[n] = '\0';
    return 1;
}

static void broadcast(Display* d, Window from, Atom begin, Atom more, const char* text)
{
    size_t length = strlen(text) + 1, sent = 0;
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = from;
    e.xclient.format = 8;
    while (sent < length) {
        size_t n = length - sent < 20 ? length - sent : 20;
        memset(e.xclient.data.b, 0, 20);
        memcpy(e.xclient.data.b, text + sent, n);
        e.xclient.message_type = sent == 0 ? begin : more;
        XSendEvent(d, DefaultRootWindow(d), False, PropertyChangeMask, &e);
        sent += n;
    }
    XFlush(d);
}

int main(int argc, char** argv)
{
    int token = argc > 1 && strcmp(argv[1], "--token") == 0;
    if (token) {
        --argc;
        ++argv;
    }
    if (argc < 4)
        return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    const int seconds = atoi(argv[2]);
    Window root = DefaultRootWindow(d);
    Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    XSelectInput(d, root, PropertyChangeMask);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    Window own = XCreateWindow(d, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);
    /* The server's time now: that of a change to a property of our own. */
    XChangeProperty(d, own, XA_WM_NAME, XA_STRING, 8, PropModeReplace, (unsigned char*)"launch", 6);
    XEvent e;
    XWindowEvent(d, own, PropertyChangeMask, &e);
    char id[256];
    snprintf(id, sizeof id, "%s-%d_TIME%lu", argv[1], (int)getpid(), (unsigned long)e.xproperty.time);
    say("id", id);
    char message[512];
    snprintf(message, sizeof message, "new: ID=%s NAME=%s SCREEN=%d", id, argv[1], DefaultScreen(d));
    broadcast(d, own, begin, more, message);

    pid_t child = fork();
    if (child == 0) {
        setenv("DESKTOP_STARTUP_ID", id, 1);
        if (token)
            setenv("XDG_ACTIVATION_TOKEN", id, 1);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int exited = 0, removed = 0, status = 0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int ended;
        if (!exited && waitpid(child, &ended, WNOHANG) == child) {
            char text[16];
            snprintf(text, sizeof text, "%d", WIFEXITED(ended) ? WEXITSTATUS(ended) : 128 + WTERMSIG(ended));
            say("exit", text);
            exited = 1;
        }
        while (XPending(d)) {
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.format != 8
                || (e.xclient.message_type != begin && e.xclient.message_type != more))
                continue;
            struct pending* p = NULL;
            for (int i = 0; i < 16 && !p; ++i)
                if (pendings[i].from == e.xclient.window || (e.xclient.message_type == begin && !pendings[i].from))
                    p = &pendings[i];
            if (!p)
                continue;
            if (e.xclient.message_type == begin) {
                p->from = e.xclient.window;
                p->length = 0;
            }
            for (int i = 0; i < 20 && p->length + 1 < sizeof p->text; ++i) {
                p->text[p->length] = e.xclient.data.b[i];
                if (!e.xclient.data.b[i]) {
                    char seen[256];
                    say("message", p->text);
                    if (strncmp(p->text, "remove:", 7) == 0 && message_id(p->text, seen, sizeof seen)
                        && strcmp(seen, id) == 0) {
                        char from[32];
                        snprintf(from, sizeof from, "0x%lx", (unsigned long)p->from);
                        say("removed", from);
                        removed = 1;
                    }
                    p->from = 0;
                    break;
                }
                ++p->length;
            }
        }
        if (exited && (removed || token))
            break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds) {
            say("timeout", NULL);
            status = 1;
            break;
        }
        struct pollfd ready = {ConnectionNumber(d), POLLIN, 0};
        poll(&ready, 1, 50);
    }
    XDestroyWindow(d, own);
    XCloseDisplay(d);
    return status;
}
