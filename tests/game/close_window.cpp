// Test helper: asks the window with the given title to close, the way a
// window manager's close button does (WM_DELETE_WINDOW). Exit 0 when sent.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Windows of other programs come and go during the walk: a query of one
// that has just gone is no match, not the end of this program (the default
// handler exits).
static int ignore_error(Display *, XErrorEvent *) { return 0; }

static Window find_window(Display *d, Window w, const char *title)
{
    XTextProperty prop;
    if (XGetWMName(d, w, &prop) && prop.value) {
        bool match = prop.nitems == strlen(title) && memcmp(prop.value, title, prop.nitems) == 0;
        XFree(prop.value);
        if (match)
            return w;
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; i++)
        found = find_window(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return 3;
    XSetErrorHandler(ignore_error);
    // Optional second argument: how many times to look (0.1 s apart).
    int max_tries = argc > 2 ? atoi(argv[2]) : 400;
    for (int tries = 0; tries < max_tries; tries++) {
        Window w = find_window(d, DefaultRootWindow(d), argv[1]);
        if (w) {
            XEvent ev;
            memset(&ev, 0, sizeof(ev));
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, w, False, NoEventMask, &ev);
            XFlush(d);
            XCloseDisplay(d);
            return 0;
        }
        usleep(100000);
    }
    XCloseDisplay(d);
    return 1;
}
