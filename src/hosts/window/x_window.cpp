/*
 * Shows a 640 x 480 picture in an X11 window and turns what the X server sends into WindowEvents.
 * Open comes first, since the other methods work on the State it makes. A picture goes from PutRow
 * into an image in memory, then Show sends the changed rows to a pixmap on the server and from
 * there to the window, scaled by XRender where the server has it. Events go the other way: Gather
 * takes them from Xlib, offers them to the input method, and Translate appends what matters to the
 * caller's queue. The size, the keys held and the pointer's presence kept in State come from those
 * same events, so they are only as recent as the last Gather.
 */
#include "hosts/window/x_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hosts/window/keymap.h"
#include "hosts/window/window_host.h"
#include "platform/graph.h"

namespace kovrel {

namespace {

// Bounds only the scale FirstScale picks; a scale the caller gives to Open is taken as it is.
constexpr int MaxScale = 3;
// OpenInputMethod selects the window's events a second time and must include this mask again,
// because XSelectInput replaces the earlier selection.
constexpr long EventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                           PointerMotionMask | EnterWindowMask | LeaveWindowMask | ExposureMask |
                           StructureNotifyMask | FocusChangeMask;
// The clipboard's owner has this long to answer.
constexpr auto ClipboardWait = std::chrono::milliseconds(500);
constexpr std::size_t ClipboardMost = 64 * 1024; // bytes read from the clipboard

// The atoms the window uses, fetched in one request.
enum AtomIndex : std::size_t {
    WmProtocols,
    WmDeleteWindow,
    NetWmName,
    NetWmIcon,
    NetWmPid,
    NetWmState,
    NetWmStateFullscreen,
    NetWorkarea,
    Utf8String,
    ClipboardAtom,
    PasteProperty,
    // Not an atom: the size of both the name table and State's atoms.
    AtomCount
};
// In the order of AtomIndex: XInternAtoms fills State's atoms by position, so a name added here
// needs its index at the same place there.
constexpr std::array<const char*, AtomCount> AtomNames = {
    "WM_PROTOCOLS",  "WM_DELETE_WINDOW",         "_NET_WM_NAME",  "_NET_WM_ICON", "_NET_WM_PID",
    "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WORKAREA", "UTF8_STRING",  "CLIPBOARD",
    "KOVREL_PASTE"};

// An X error while the shared memory is attached: the server cannot reach it (a remote display).
bool attachFailed = false;
// Stands in for Xlib's default handler, which would end the program; OpenImage installs it only
// around the attach.
int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// One channel of a pixel from 8 bits, for visuals whose masks are not 0xRRGGBB's.
unsigned long Channel(std::uint32_t value, unsigned long mask) {
    // An empty mask has no lowest bit: countr_zero would give the type's full width, and shifting
    // by that is undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    // Narrow channels drop low bits, wide ones gain zeros. For the mask 0xF800, shift is 11 and
    // bits 5: 0xFF becomes 31, then 0xF800. For a channel of 10 bits 0xFF becomes 0x3FC.
    const unsigned long wide = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    return wide << shift & mask;
}

} // namespace

// Owns the connection and what was made through it. Its address must not change while a shared
// image exists, since Xlib's image keeps a pointer to shm.
struct XWindow::State {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    std::array<Atom, AtomCount> atoms{};
    // The window's size in pixels: what Open asked for, then what ConfigureNotify reports.
    int width = 0, height = 0;
    bool pointerInside = false;
    // What was last asked of the window manager, not what it answered.
    bool fullscreen = false;
    // The modifier bit Num Lock has on this keyboard, 0 when it has none; found again when the
    // modifier mapping changes.
    unsigned numLockMask = 0;

    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    // The image's pixels are in the shared segment: decides how Show sends them and how the
    // destructor frees them.
    bool shared = false;
    bool direct = false; // the image's pixels are 0xRRGGBB
    // The unscaled picture on the server. Rows that Show does not resend keep their last content
    // here.
    Pixmap picture = 0;
    GC gc = nullptr;
    bool render = false;
    // XRender's views of the pixmap and of the window; both stay 0 without XRender.
    Picture source = 0, target = 0;
    // The scale of the transform now set on source. It starts at 1 because a new Picture has no
    // transform.
    int sourceScale = 1;

    XIM inputMethod = nullptr;
    XIC inputContext = nullptr;
    // Set at the first try, whether or not it succeeds, so that a missing input method is not
    // searched for again.
    bool inputMethodTried = false;

    std::bitset<256> keysDown; // a press of a key that is down is the key's repeat
    // Xlib may hold events read from the connection where only XPending finds them: a round trip
    // leaves those that came before its answer with the connection's own reader, and the input method
    // may ask the server for anything while it filters events. A flush alone leaves none there.
    bool unsure = true;

    ~State();
    Atom At(AtomIndex i) const { return atoms[i]; }
    void OpenImage();
    void OpenRender();
    int FirstScale() const;
    void SetProperties(bool full, int left, int top);
    void Translate(XEvent& event, std::deque<WindowEvent>& out);
    void TranslateKey(XKeyEvent& event, std::deque<WindowEvent>& out);
    std::uint16_t Modifiers(unsigned state) const;
    unsigned FindNumLock() const;
};

// Goes from what depends on others to what they depend on: the context before its input method,
// the Pictures before their pixmap and window, the server's detach before this process's, and the
// connection last. The tests let it run on a State that Open filled only in part.
XWindow::State::~State() {
    if (display == nullptr) return;
    if (inputContext != nullptr) XDestroyIC(inputContext);
    if (inputMethod != nullptr) XCloseIM(inputMethod);
    if (source != 0) XRenderFreePicture(display, source);
    if (target != 0) XRenderFreePicture(display, target);
    if (shared) XShmDetach(display, &shm);
    if (image != nullptr) XDestroyImage(image); // frees the pixels of an image that is not shared
    if (shared) shmdt(shm.shmaddr);
    if (gc != nullptr) XFreeGC(display, gc);
    if (picture != 0) XFreePixmap(display, picture);
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
}

// Constructor and destructor are defined here because destroying State needs its full definition.
XWindow::XWindow() = default;
XWindow::~XWindow() = default;

bool XWindow::Connected() const {
    return x && x->display != nullptr;
}

int XWindow::Width() const {
    return x->width;
}
int XWindow::Height() const {
    return x->height;
}
bool XWindow::Scales() const {
    return x->render;
}
int XWindow::Connection() const {
    return ConnectionNumber(x->display);
}

// Builds the window in full before mapping it. Without a display, why gets the display name that
// was tried and State is dropped, so Connected is false.
bool XWindow::Open(int scale, bool fullscreen, std::string& why) {
    x = std::make_unique<State>();
    x->display = XOpenDisplay(nullptr);
    if (x->display == nullptr) {
        why = XDisplayName(nullptr);
        x.reset();
        return false;
    }
    Display* display = x->display;
    const int screen = DefaultScreen(display);
    XInternAtoms(display, const_cast<char**>(AtomNames.data()), AtomCount, False, x->atoms.data());
    x->visual = DefaultVisual(display, screen);
    x->depth = DefaultDepth(display, screen);
    // Before the scale is chosen: without XRender the picture can only be copied at its own size,
    // and the default scale is then 1.
    x->OpenRender();
    if (scale <= 0) scale = x->render ? x->FirstScale() : 1;
    const int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
    x->width = fullscreen ? screenWidth : ScreenWidth * scale;
    x->height = fullscreen ? screenHeight : ScreenHeight * scale;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = EventMask;
    attributes.bit_gravity = ForgetGravity; // after a resize the window is black and shown again
    // Centred on the screen.
    const int left = std::max(0, (screenWidth - x->width) / 2),
              top = std::max(0, (screenHeight - x->height) / 2);
    x->window = XCreateWindow(display, RootWindow(display, screen), left, top,
                              static_cast<unsigned>(x->width), static_cast<unsigned>(x->height), 0, x->depth,
                              InputOutput, x->visual, CWBackPixel | CWEventMask | CWBitGravity, &attributes);
    // Before XMapWindow, because the window manager reads the position, the hints and the full
    // screen state when the window is mapped.
    x->SetProperties(fullscreen, left, top);
    x->OpenImage();
    if (x->image == nullptr) {
        why = "XCreateImage";
        return false;
    }
    x->picture =
        XCreatePixmap(display, x->window, ScreenWidth, ScreenHeight, static_cast<unsigned>(x->depth));
    x->gc = XCreateGC(display, x->picture, 0, nullptr);
    XSetForeground(display, x->gc, BlackPixel(display, screen));
    if (x->render) {
        XRenderPictFormat* format = XRenderFindVisualFormat(display, x->visual);
        x->source = XRenderCreatePicture(display, x->picture, format, 0, nullptr);
        x->target = XRenderCreatePicture(display, x->window, format, 0, nullptr);
        XRenderSetPictureFilter(display, x->source, const_cast<char*>(FilterNearest), nullptr, 0);
    }
    // Repeats of a held key come as presses alone, without a release before each.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    // Modifiers needs this mask before the first key is translated.
    x->numLockMask = x->FindNumLock();
    SetTitle("Kovrel");
    XMapWindow(display, x->window);
    XFlush(display);
    return true;
}

// Having the extension is not enough: the window's visual also needs a matching format, or Open
// could not create the Pictures.
void XWindow::State::OpenRender() {
    int event = 0, error = 0;
    render = XRenderQueryExtension(display, &event, &error) && XRenderFindVisualFormat(display, visual);
}

// The largest whole scale at which the 640 x 480 screen fits in the desktop's usable area (without
// its panels), or on the screen when the desktop says nothing of it.
int XWindow::State::FirstScale() const {
    const int screen = DefaultScreen(display);
    long usableWidth = DisplayWidth(display, screen), usableHeight = DisplayHeight(display, screen);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads the first four values of the property, which are the first desktop's x, y, width and
    // height. An absent property or one of another format leaves the whole screen's size.
    if (XGetWindowProperty(display, RootWindow(display, screen), At(NetWorkarea), 0, 4, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32 && items >= 4) {
        const auto* area = reinterpret_cast<const long*>(data); // format 32 comes as longs
        usableWidth = std::min(usableWidth, area[2]);
        usableHeight = std::min(usableHeight, area[3]);
    }
    if (data != nullptr) XFree(data);
    // The smaller quotient decides: 1920 x 1040 usable gives 3 across and 2 down, so 2. An area
    // under 640 x 480 gives 0, raised to 1.
    return static_cast<int>(std::clamp(std::min(usableWidth / ScreenWidth, usableHeight / ScreenHeight), 1L,
                                       static_cast<long>(MaxScale)));
}

// Sets what the window manager reads about the window, and hides the desktop's pointer over it.
// left and top must be those the window was created with.
void XWindow::State::SetProperties(bool full, int left, int top) {
    XSizeHints* size = XAllocSizeHints();
    // Placed as asked: a window manager shrinks a window it places itself until its frame fits the
    // screen, which would lose a scale.
    size->flags = PMinSize | USPosition;
    size->x = left;
    size->y = top;
    size->min_width = ScreenWidth;
    size->min_height = ScreenHeight;
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
    XClassHint* names = XAllocClassHint();
    std::string name = "kovrel";
    names->res_name = name.data();
    names->res_class = name.data();
    XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, size, hints, names);
    XFree(size);
    XFree(hints);
    XFree(names);
    // With this protocol the close button sends a ClientMessage, which Translate turns into Close;
    // without it the window manager may cut the connection instead.
    Atom deleteWindow = At(WmDeleteWindow);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    // A long, because Xlib reads format 32 data as longs. The process number means something only
    // together with the machine's name, set next.
    const long pid = getpid();
    XChangeProperty(display, window, At(NetWmPid), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // One byte more than gethostname may fill, so the name ends in a zero even when it is cut.
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) == 0)
        XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host.data()),
                        static_cast<int>(std::strlen(host.data())));
    // Before mapping, the state is a property written directly; once the window is mapped it has
    // to be asked for by message, as ToggleFullScreen does.
    if (full) {
        const Atom state = At(NetWmStateFullscreen);
        XChangeProperty(display, window, At(NetWmState), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), 1);
        fullscreen = true;
    }
    // Hidden: the game draws its own pointer.
    const char nothing = 0;
    // The one bitmap is both shape and mask; a mask of zeros makes the cursor draw nothing.
    const Pixmap blank = XCreateBitmapFromData(display, window, &nothing, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XDefineCursor(display, window, cursor);
    // The server keeps the cursor for as long as the window uses it, so the handles can go at
    // once.
    XFreeCursor(display, cursor);
    XFreePixmap(display, blank);
}

// The picture in memory shared with the server where it is on this machine; otherwise in this
// process's memory, sent through the connection.
void XWindow::State::OpenImage() {
    // A quick test by the display's name, since shared memory needs the server on this machine. A
    // name that passes proves nothing yet: the attach below decides.
    const std::string_view name = DisplayString(display);
    const bool local = name.starts_with(":") || name.starts_with("unix:");
    if (local && XShmQueryExtension(display)) {
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                ScreenWidth, ScreenHeight);
        if (image != nullptr) {
            shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line * image->height),
                               IPC_CREAT | 0600);
            void* address = shm.shmid < 0 ? nullptr : shmat(shm.shmid, nullptr, 0);
            if (reinterpret_cast<std::intptr_t>(address) == -1) address = nullptr; // how shmat fails
            shm.shmaddr = image->data = static_cast<char*>(address);
            if (address != nullptr) {
                shm.readOnly = False;
                attachFailed = false;
                const auto previous = XSetErrorHandler(NoteAttachError);
                XShmAttach(display, &shm);
                // Errors arrive asynchronously: the round trip makes the server's answer to the
                // attach come in while NoteAttachError is still installed.
                XSync(display, False);
                XSetErrorHandler(previous);
                shared = !attachFailed;
                if (!shared) shmdt(shm.shmaddr);
            }
            if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr); // gone once both let go of it
            // Any failure on the way, from shmget to the attach, ends here: the pointer into the
            // segment is cleared, the image dropped, and the ordinary image below takes its place.
            if (!shared) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
        }
    }
    if (image == nullptr) {
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, ScreenWidth,
                             ScreenHeight, 32, 0);
        if (image == nullptr) return;
        // Xlib frees it with the image.
        image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line),
                                                     static_cast<std::size_t>(ScreenHeight)));
    }
    // All must hold for PutRow to copy a row as it is: 32 bits a pixel, the three masks in their
    // places, and the byte order of this process.
    direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
             image->blue_mask == 0xFF &&
             image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
}

unsigned XWindow::State::FindNumLock() const {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    // The map has 8 rows of max_keypermod key codes, one row for each modifier. Num Lock found in
    // row 4 gives 1 << 4 = 16, which is Mod2Mask. No Num Lock key leaves the mask 0, and Modifiers
    // then never reports it.
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1U << modifier;
    XFreeModifiermap(map);
    return mask;
}

// Changes only the image in memory; nothing is seen until Show sends the row. pixels must hold
// ScreenWidth values in 0xRRGGBB.
void XWindow::PutRow(int y, const std::uint32_t* pixels) {
    XImage* image = x->image;
    if (x->direct) {
        std::memcpy(image->data + y * image->bytes_per_line, pixels, ScreenWidth * sizeof(std::uint32_t));
        return;
    }
    for (int column = 0; column < ScreenWidth; ++column) {
        const std::uint32_t c = pixels[column];
        XPutPixel(image, column, y,
                  Channel(c >> 16 & 0xFF, image->red_mask) | Channel(c >> 8 & 0xFF, image->green_mask) |
                      Channel(c & 0xFF, image->blue_mask));
    }
}

// Rows first to last, both included, go to the pixmap and then to the window, with the picture's
// corner at left, top. whole adds only the black around the picture: to redraw everything the
// caller must also pass all the rows.
void XWindow::Show(int first, int last, int scale, int left, int top, bool whole) {
    Display* display = x->display;
    const int rows = last - first + 1;
    if (x->shared)
        XShmPutImage(display, x->picture, x->gc, x->image, 0, first, 0, first, ScreenWidth,
                     static_cast<unsigned>(rows), False);
    else
        XPutImage(display, x->picture, x->gc, x->image, 0, first, 0, first, ScreenWidth,
                  static_cast<unsigned>(rows));
    if (!x->render) scale = 1;
    const int width = ScreenWidth * scale, height = ScreenHeight * scale;
    if (whole) {
        // Above and below across the whole window, then left and right beside the picture. At
        // scale 2 in 1920 x 1080, with left 320 and top 60, they are 60 high at 0 and at 1020, and
        // 320 wide at 0 and at 1600. Where the picture reaches or passes an edge, the band has no
        // size and is skipped.
        const std::array<XRectangle, 4> bands = {{
            {0, 0, static_cast<unsigned short>(x->width), static_cast<unsigned short>(std::max(top, 0))},
            {0, static_cast<short>(top + height), static_cast<unsigned short>(x->width),
             static_cast<unsigned short>(std::max(x->height - top - height, 0))},
            {0, static_cast<short>(top), static_cast<unsigned short>(std::max(left, 0)),
             static_cast<unsigned short>(height)},
            {static_cast<short>(left + width), static_cast<short>(top),
             static_cast<unsigned short>(std::max(x->width - left - width, 0)),
             static_cast<unsigned short>(height)},
        }};
        for (const XRectangle& band : bands)
            if (band.width > 0 && band.height > 0)
                XFillRectangle(display, x->window, x->gc, band.x, band.y, band.width, band.height);
    }
    if (x->render) {
        // The transform stays with the source Picture, so it is sent only when the scale changes.
        // It maps window to picture, hence 1 / scale.
        if (scale != x->sourceScale) {
            // Each pixel of the window from the picture's pixel under its centre: whole squares.
            XTransform transform{{{XDoubleToFixed(1.0 / scale), 0, 0},
                                  {0, XDoubleToFixed(1.0 / scale), 0},
                                  {0, 0, XDoubleToFixed(1.0)}}};
            XRenderSetPictureTransform(display, x->source, &transform);
            x->sourceScale = scale;
        }
        // Source coordinates count after the transform, so they are scaled too: rows 10 to 19 at
        // scale 2 are read from 20, 40 high less 20, and land at top + 20.
        XRenderComposite(display, PictOpSrc, x->source, None, x->target, 0, first * scale, 0, 0, left,
                         top + first * scale, static_cast<unsigned>(width),
                         static_cast<unsigned>(rows * scale));
    } else {
        XCopyArea(display, x->picture, x->window, x->gc, 0, first, ScreenWidth, static_cast<unsigned>(rows),
                  left, top + first);
    }
    XFlush(display);
}

void XWindow::SetTitle(const std::string& utf8) {
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    const int size = static_cast<int>(utf8.size());
    // The name in UTF-8 for window managers that know _NET_WM_NAME, then WM_NAME for the others.
    XChangeProperty(x->display, x->window, x->At(NetWmName), x->At(Utf8String), 8, PropModeReplace, text,
                    size);
    XChangeProperty(x->display, x->window, XA_WM_NAME, x->At(Utf8String), 8, PropModeReplace, text, size);
    XFlush(x->display);
}

void XWindow::SetIcon(int size, const std::vector<std::uint32_t>& pixels) {
    // Format 32 goes as longs, whatever their width.
    std::vector<long> data = {size, size};
    // Width and height come first, then the pixels, each widened to a long. The count given to the
    // server is in items, not bytes: a 32 x 32 icon makes 1026.
    data.insert(data.end(), pixels.begin(), pixels.end());
    XChangeProperty(x->display, x->window, x->At(NetWmIcon), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(x->display);
}

// The window manager makes the window fill the screen, or gives it back its size.
void XWindow::ToggleFullScreen() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x->window;
    event.xclient.message_type = x->At(NetWmState);
    event.xclient.format = 32;
    event.xclient.data.l[0] = x->fullscreen ? 0 : 1; // remove, add
    event.xclient.data.l[1] = static_cast<long>(x->At(NetWmStateFullscreen));
    event.xclient.data.l[3] = 1; // asked by an application
    // Sent to the root window, where the window manager listens. The new size comes back later as
    // a ConfigureNotify, so width and height are still the old ones on return.
    XSendEvent(x->display, DefaultRootWindow(x->display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x->display);
    x->fullscreen = !x->fullscreen;
}

void XWindow::WarpPointer(int windowX, int windowY) {
    // Leaves the desktop's pointer alone while it is over something else.
    if (!x->pointerInside) return;
    XWarpPointer(x->display, None, x->window, 0, 0, 0, 0, windowX, windowY);
    XFlush(x->display);
}

// Asks the clipboard's owner to put its text in a property of this window, then waits for the
// notice that it has. Nothing comes back when there is no owner, no answer in time, or no text. It
// blocks its caller for up to ClipboardWait.
std::optional<std::string> XWindow::Clipboard() {
    Display* display = x->display;
    x->unsure = true;
    XConvertSelection(display, x->At(ClipboardAtom), x->At(Utf8String), x->At(PasteProperty), x->window,
                      CurrentTime);
    XFlush(display);
    const auto until = std::chrono::steady_clock::now() + ClipboardWait;
    XEvent event{};
    for (;;) {
        // Takes only the answer from Xlib's queue. Other events read meanwhile stay there for the
        // next Gather, which is why unsure is set above.
        if (XCheckTypedWindowEvent(display, x->window, SelectionNotify, &event)) break;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    if (event.xselection.property == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    // The length is asked in units of 4 bytes, hence the division; in format 8, items counts
    // bytes. True deletes the property once it is read to its end.
    if (XGetWindowProperty(display, x->window, x->At(PasteProperty), 0, ClipboardMost / 4, True,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8 && (type == x->At(Utf8String) || type == XA_STRING))
        text = std::string(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    return text;
}

// Tries once. True says that this call made the attempt, even if no input method answered; later
// calls return false at once.
bool XWindow::OpenInputMethod() {
    if (x->inputMethodTried) return false;
    x->inputMethodTried = true;
    x->unsure = true;
    // In the player's own locale, whose Compose table says what the dead keys give; the program's
    // comes back afterwards.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") == nullptr || !XSupportsLocale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    // The one XMODIFIERS names, or Xlib's own when that one does not answer.
    XSetLocaleModifiers("");
    x->inputMethod = XOpenIM(x->display, nullptr, nullptr, nullptr);
    if (x->inputMethod == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        x->inputMethod = XOpenIM(x->display, nullptr, nullptr, nullptr);
    if (x->inputMethod != nullptr)
        x->inputContext = XCreateIC(x->inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                    XNClientWindow, x->window, XNFocusWindow, x->window, nullptr);
    // previous is a copy, because the string setlocale returns may not outlive the next call.
    std::setlocale(LC_CTYPE, previous.c_str());
    // Without a context TranslateKey takes the text from the keysym alone, and dead keys do not
    // compose.
    if (x->inputContext == nullptr) return true;
    long wanted = 0;
    // The input method names the events it needs to see; they are added to the window's own.
    XGetICValues(x->inputContext, XNFilterEvents, &wanted, nullptr);
    XSelectInput(x->display, x->window, EventMask | wanted);
    XSetICFocus(x->inputContext);
    return true;
}

void XWindow::Gather(std::deque<WindowEvent>& out) {
    // XPending also reads the connection and flushes requests, so the loop ends only when neither
    // Xlib nor the connection has more; unsure can then be cleared.
    while (XPending(x->display) > 0) {
        XEvent event;
        XNextEvent(x->display, &event);
        // The input method takes the keys it composes (a dead key, the start of a sequence).
        if (x->inputContext != nullptr && XFilterEvent(&event, None)) continue;
        x->Translate(event, out);
    }
    x->unsure = false;
}

void XWindow::GatherRead(std::deque<WindowEvent>& out) {
    // XQLength looks only at events Xlib has already queued, without touching the connection.
    if (x->unsure || XQLength(x->display) > 0) Gather(out);
}

std::uint16_t XWindow::State::Modifiers(unsigned state) const {
    std::uint16_t modifiers = 0;
    if ((state & ShiftMask) != 0) modifiers |= ShiftHeld;
    if ((state & ControlMask) != 0) modifiers |= ControlHeld;
    if ((state & Mod1Mask) != 0) modifiers |= AltHeld;
    if ((state & numLockMask) != 0) modifiers |= NumLockOn;
    return modifiers;
}

void XWindow::State::Translate(XEvent& event, std::deque<WindowEvent>& out) {
    using Kind = WindowEvent::Kind;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: TranslateKey(event.xkey, out); break;
    case MotionNotify:
        out.push_back({.kind = Kind::Motion, .x = event.xmotion.x, .y = event.xmotion.y});
        break;
    case ButtonPress:
    case ButtonRelease:
        // 4 to 7 are the wheel's, which the game has no use for.
        if (event.xbutton.button >= 1 && event.xbutton.button <= 3)
            out.push_back({.kind = event.type == ButtonPress ? Kind::ButtonDown : Kind::ButtonUp,
                           .x = event.xbutton.x,
                           .y = event.xbutton.y,
                           .button = static_cast<int>(event.xbutton.button)});
        break;
    case EnterNotify: pointerInside = true; break;
    case LeaveNotify: pointerInside = false; break;
    // Releases that happen while another window has the focus never come here; a key still marked
    // as down would make its next press look like a repeat.
    case FocusOut:
        keysDown.reset();
        out.push_back({.kind = Kind::FocusLost});
        break;
    case Expose:
        // count is the number of Expose events still to follow, so a run of them asks for one
        // redraw.
        if (event.xexpose.count == 0) out.push_back({.kind = Kind::Changed});
        break;
    case ConfigureNotify:
        // Also sent when the window only moves, which needs no new picture.
        if (event.xconfigure.width != width || event.xconfigure.height != height) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
            out.push_back({.kind = Kind::Changed});
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == At(WmProtocols) &&
            static_cast<Atom>(event.xclient.data.l[0]) == At(WmDeleteWindow))
            out.push_back({.kind = Kind::Close});
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingModifier) numLockMask = FindNumLock();
        break;
    default: break;
    }
}

// Appends the key's event and, for a press that gives text, a Text event after it.
void XWindow::State::TranslateKey(XKeyEvent& event, std::deque<WindowEvent>& out) {
    const bool press = event.type == KeyPress;
    const auto code = static_cast<std::size_t>(event.keycode & 0xFF);
    // X key codes start at 8: code 38 gives key 30. repeat reads keysDown before the line below
    // updates it, since a press of a key already down is a repeat.
    WindowEvent key{.kind = press ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp,
                    .key = static_cast<int>(code) - 8,
                    .modifiers = Modifiers(event.state),
                    .repeat = press && keysDown[code]};
    keysDown[code] = press;
    std::array<char, 64> buffer{};
    KeySym keysym = NoSymbol;
    std::string text;
    // Xutf8LookupString is defined for presses only; a release needs just its keysym.
    if (!press) {
        XLookupString(&event, buffer.data(), buffer.size(), &keysym, nullptr);
    } else if (inputContext != nullptr) {
        Status status = 0;
        const int size = Xutf8LookupString(inputContext, &event, buffer.data(),
                                           static_cast<int>(buffer.size()), &keysym, &status);
        // The status says which results are valid: text alone when a sequence was composed, a
        // keysym alone, or both. Text too long for the buffer gives neither.
        if (status == XLookupChars || status == XLookupBoth)
            text.assign(buffer.data(), static_cast<std::size_t>(size));
        if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
    } else {
        XLookupString(&event, buffer.data(), buffer.size(), &keysym, nullptr);
        text = Utf8FromKeysym(static_cast<std::uint32_t>(keysym));
    }
    // With Ctrl a key is a command, not text; control characters are never text.
    const bool control = std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if ((event.state & ControlMask) != 0 || control) text.clear();
    key.keysym = static_cast<std::uint32_t>(keysym);
    // The key goes first, so that whoever handles the text already knows the press it belongs to.
    out.push_back(key);
    if (!text.empty()) out.push_back({.kind = WindowEvent::Kind::Text, .text = std::move(text)});
}

} // namespace kovrel
