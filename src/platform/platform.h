// The one contract between the game and the machine it runs on.
//
// The game was designed against Win32, Direct3D 8, DirectInput, DirectMusic
// and Winsock. This header offers the handful of operations the game really
// calls, in the shape its algorithms name them, and nothing else. Game code
// includes only this header; SDL and POSIX live behind it in platform/sdl and
// platform/posix, and platform/stub is a recording stand-in for unit tests.
// What only tools and tests need is in platform_tools.h.
//
// Failures are result values (a flag, a null handle or a negative result),
// never exceptions. A handle that failed to be made is null; every operation
// taking a handle accepts null and then does nothing.
//
// Order of calls:
// - Display: PlatRegisterWindowClass, PlatCreateWindow (with that class),
//   PlatCreateDevice (on the window), then vertex buffers and fonts (on the
//   device). Textures need no device: they reach a renderer at their first
//   draw and may outlive the device. Released the other way round: buffers
//   and fonts, the device, PlatDestroyWindow, PlatUnregisterWindowClass. A
//   device whose window was destroyed stays a valid handle that draws nothing.
// - Input: PlatInputStartup, PlatCreateInputDevice, PlatSetDataFormat,
//   PlatSetCooperativeLevel (a live window), PlatAcquire, then
//   PlatGetDeviceState. Key, mouse and pad events reach the devices only
//   through PlatPeekMessage, so a loop must pump messages between reads.
// - Sound: PlatSoundStartup before PlatLoadSegment (which fails without an
//   open device), PlatDownloadSegment and PlatPlaySegment. PlatSoundShutdown
//   stops everything; segments are released after it as well as before.
// - Network: PlatSocketStartup before any socket, PlatSocketCleanup after the
//   last one is closed. To end a thread blocked in PlatAccept or PlatConnect:
//   PlatShutdownSocket, PlatJoinThread, and only then PlatCloseSocket.
// - Threads: every PlatCreateThread is matched by one PlatJoinThread.
//
// Threads: windows, the message queue (peek, translate, dispatch), display
// modes, the device and everything drawn with it, fonts (font resources
// included), input devices, controller settings, the cursor, relative mouse
// mode, message boxes, and sound start-up, playing, stopping and shutdown
// belong to the main thread. Any thread may post a quit, read the counter,
// sleep, make and join threads, use files (one thread per file handle at a
// time), decode textures from files, load and download segments, release a
// texture never drawn or a segment not playing, and use sockets
// (PlatLastSocketWouldBlock answers for the calling thread's last PlatRecv;
// PlatShutdownSocket is the way to wake another thread's accept or connect).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes, COM style: negative is a failure.
using PlatResult = int32_t;
constexpr PlatResult PLAT_OK = 0;
constexpr PlatResult E_FAIL = static_cast<PlatResult>(0x80004005u);
constexpr PlatResult DIERR_INPUTLOST = static_cast<PlatResult>(0x8007001Eu);
constexpr PlatResult DIERR_NOTACQUIRED = static_cast<PlatResult>(0x8007000Cu);

// ---------------------------------------------------------------------------
// Windows and the message queue.
struct PlatWindow;  // a top-level window; null is "no window"

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uintptr_t WA_INACTIVE = 0;
constexpr uintptr_t WA_ACTIVE = 1;
constexpr uintptr_t SC_SCREENSAVE = 0xF140;    // 61760
constexpr uintptr_t SC_MONITORPOWER = 0xF170;  // 61808

struct PlatMsg {
    PlatWindow* window;  // the window the message is for, or null
    uint32_t message;    // WM_*
    uintptr_t wParam;
    intptr_t lParam;     // WM_QUIT: unused; the exit code travels in wParam
};

using PlatWindowProc = intptr_t (*)(PlatWindow* window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

// Registers the window class the next window is made with. False when a class
// of that name is already registered.
bool PlatRegisterWindowClass(const char* className, PlatWindowProc proc);
// False when no class of that name is registered.
bool PlatUnregisterWindowClass(const char* className);

struct PlatWindowDesc {
    const char* className;  // a registered class: its procedure gets the messages
    const char* title;
    bool windowed;          // false: full screen on display 0; true: a framed
                            // window the player can resize and maximise
    int x, y;               // top-left corner of the client area (windowed)
    int width, height;      // client area in pixels
};
// Creates, shows and focuses the window. Full screen hides the cursor; the
// display mode itself is changed by the device (PlatCreateDevice).
PlatWindow* PlatCreateWindow(const PlatWindowDesc& desc);
// Destroys the window (and any device still on it); restores the desktop mode
// and the cursor of a full-screen window. False for a null window.
bool PlatDestroyWindow(PlatWindow* window);
void PlatShowCursor(bool show);

// Peek with remove. Window events become the window procedure's messages:
// focus gained or lost is WM_ACTIVATE (WA_ACTIVE / WA_INACTIVE); a window
// exposed, resized or restored is WM_PAINT (what was on it is gone); the close
// button destroys the window and WM_DESTROY reaches its procedure. A posted
// quit request comes out as WM_QUIT with the exit code in wParam. Keyboard,
// mouse and controller events are consumed here into the input state and do
// not come out as messages. When nothing was presented since the previous
// empty peek, an empty peek waits up to 100 ms for an event, so that a loop
// that only polls (an unchanged menu, a pause) never spins a core.
bool PlatPeekMessage(PlatMsg* msg);
// The next idle pass draws a frame although this one presented nothing (a
// loop that draws every pass begins): the next empty peek does not wait.
void PlatFrameDue();
void PlatTranslateMessage(const PlatMsg* msg);
intptr_t PlatDispatchMessage(const PlatMsg* msg);
intptr_t PlatDefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam);
void PlatPostQuitMessage(int exitCode);

// ---------------------------------------------------------------------------
// Message boxes. A real dialog that blocks until dismissed; with no display it
// writes "CAPTION: text" on one line of standard error and counts as OK.
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;
int PlatMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t style);
// A trace line, "CAPTION: text" on standard error like a box without a
// display: what the game notes for a tester or a log, never for the player.
// Any thread.
void PlatTrace(const char* caption, const char* text);
// A variable of the process environment, for a tester's switches (never the
// player's settings): false when it is not set or does not fit `size` with
// its terminating zero.
bool PlatEnvironmentValue(const char* name, char* out, size_t size);

// ---------------------------------------------------------------------------
// The high-resolution counter.
bool PlatQueryPerformanceFrequency(int64_t* frequency);
bool PlatQueryPerformanceCounter(int64_t* count);

// ---------------------------------------------------------------------------
// Files. Paths are the game's Windows-style relative paths
// ("Characters\Ken\player.ini"): "\" separates components, and a component not
// found as written is matched to the one entry of its folder equal to it
// ignoring ASCII case.
struct PlatFile;
PlatFile* PlatOpenFileRead(const char* path);      // null when it cannot be opened
bool PlatGetFileSize(PlatFile* file, uint64_t* size);
// Reads up to size bytes; false on an error. *got is 0 at the end of the file.
bool PlatReadFile(PlatFile* file, void* buffer, size_t size, size_t* got);
// A file saved whole: a new file, written and then put in the place of the
// old one in one step, so that a reader (or a crash) finds the old text or
// the new, never a mix. The new file is made beside the file `path` finally
// names: through symbolic links (relative ones from the link's folder), which
// stay links, and creating the file a dangling link names. It gets the old
// file's permissions and, where the user may give them, its owner and group.
// Null, with nothing changed, when the links loop, when `path` names
// something other than a regular file, or when the file or its folder is not
// writable, judged by its permission bits as well, so that a file or folder
// nobody may write (made read-only on purpose) is refused also to root.
PlatFile* PlatCreateReplacement(const char* path);
bool PlatWriteFile(PlatFile* file, const void* data, size_t size);  // all or failure
// Flushes the new file to stable storage, puts it in the old one's place and
// flushes the folder, so that the change survives a crash; the handle is gone
// afterwards. False when the new file could not be put in place (the old one
// is then as it was and the new one gone), or when the folder could not be
// flushed (the new file is in place but may not outlive a crash).
bool PlatCommitReplacement(PlatFile* file);
// Closing a replacement that was not committed throws the new file away.
bool PlatCloseFile(PlatFile* file);
// A file written as it goes (PlatWriteFile), each write reaching the system
// at once, so a crash of the game loses nothing written: a new name only.
// Null when the name exists already (a file, a link or anything else), when
// its folder is missing or not writable (judged by its permission bits as
// well, as for a replacement).
PlatFile* PlatCreateNewFile(const char* path);
// Folders. PlatCreateFolder: true when `path` is a folder afterwards (made
// now or there already). PlatListFolder calls visit with the name of each
// regular file in the folder (no links, no folders), in no set order; false
// when the folder cannot be read. PlatDeleteFile removes one regular file
// (never a folder or a link's target); false when nothing was removed.
bool PlatCreateFolder(const char* path);
using PlatFolderVisit = void (*)(const char* name, void* arg);
bool PlatListFolder(const char* path, PlatFolderVisit visit, void* arg);
bool PlatDeleteFile(const char* path);

// ---------------------------------------------------------------------------
// Threads.
struct PlatThread;
using PlatThreadProc = void (*)(void* arg);
PlatThread* PlatCreateThread(PlatThreadProc proc, void* arg);  // null on failure
void PlatJoinThread(PlatThread* thread);  // waits for the end, then frees the handle
void PlatSleep(uint32_t milliseconds);

// ---------------------------------------------------------------------------
// Display modes of display 0 and the desktop mode.
struct PlatDisplayMode {
    uint32_t width;        // pixels
    uint32_t height;       // pixels
    uint32_t refreshRate;  // Hz, 0 when unknown
    uint32_t format;       // platform pixel format code

    bool operator==(const PlatDisplayMode&) const = default;
};
uint32_t PlatGetDisplayModeCount();
bool PlatEnumDisplayMode(uint32_t index, PlatDisplayMode* mode);
bool PlatGetDesktopDisplayMode(PlatDisplayMode* mode);

// ---------------------------------------------------------------------------
// The display device: a renderer on a window.
struct PlatDevice;
struct PlatPresentParams {
    bool windowed;          // true: the back buffer takes the client area's size
    uint32_t width, height; // full screen: the display mode to switch to
    uint32_t refreshRate;   // full screen, Hz
    uint32_t format;        // full screen
};
// Hardware vertex processing is tried first by the game, then software; here
// that is an accelerated renderer, then the software renderer.
constexpr uint32_t PLAT_CREATE_HARDWARE = 1;
constexpr uint32_t PLAT_CREATE_SOFTWARE = 2;
PlatDevice* PlatCreateDevice(PlatWindow* window, const PlatPresentParams& params,
                             uint32_t createFlags);
void PlatReleaseDevice(PlatDevice* device);
// What PlatTestCooperativeLevel answers while a device cannot be drawn to
// (Direct3D's D3DERR_DEVICELOST): its window is minimized or hidden, or gone,
// or the device was released.
constexpr PlatResult PLAT_DEVICE_LOST = static_cast<PlatResult>(0x88760868u);
// 0 while the device can be drawn to, else PLAT_DEVICE_LOST.
PlatResult PlatTestCooperativeLevel(PlatDevice* device);

enum PlatRenderState : uint32_t {
    PLAT_RS_CULLMODE = 22,
    PLAT_RS_LIGHTING = 137,
    PLAT_RS_ALPHATESTENABLE = 15,
    PLAT_RS_ALPHAREF = 24,
    PLAT_RS_ALPHAFUNC = 25,
};
constexpr uint32_t PLAT_CULL_NONE = 1;
constexpr uint32_t PLAT_CMP_GREATEREQUAL = 7;
void PlatSetRenderState(PlatDevice* device, PlatRenderState state, uint32_t value);

void PlatClear(PlatDevice* device, uint32_t argb);
void PlatBeginScene(PlatDevice* device);
void PlatEndScene(PlatDevice* device);
// Shows the frame, waiting for the display's vertical retrace (or pacing to the
// display's refresh rate where the renderer cannot wait for it). The back
// buffer is stretched over the whole client area as it is at the present.
void PlatPresent(PlatDevice* device);
// Back-buffer size in pixels: fixed when the device is made, however the
// window is resized afterwards.
void PlatGetBackBufferSize(PlatDevice* device, int* width, int* height);

// A vertex is x, y, z, u, v (20 bytes); a quad is four vertices in
// triangle-strip order.
struct PlatVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(PlatVertex) == 20, "vertex layout is five floats");
struct PlatVertexBuffer;
PlatVertexBuffer* PlatCreateVertexBuffer(PlatDevice* device, uint32_t bytes);
void* PlatLockVertexBuffer(PlatVertexBuffer* buffer);  // the whole buffer
void PlatUnlockVertexBuffer(PlatVertexBuffer* buffer);
void PlatReleaseVertexBuffer(PlatVertexBuffer* buffer);

// The view transform: the only transform the game sets is a translation.
void PlatSetViewTranslation(PlatDevice* device, float x, float y, float z);
struct PlatTexture;
void PlatSetTexture(PlatDevice* device, PlatTexture* texture);
void PlatSetStreamSource(PlatDevice* device, PlatVertexBuffer* buffer);
// Draws the stream's first four vertices as a strip of two triangles with the
// current texture, view translation and alpha test. -1..1 on both axes fills
// the back buffer, y up; texels are sampled nearest.
void PlatDrawQuadStrip(PlatDevice* device);

// ---------------------------------------------------------------------------
// Textures. A texture is made from its file on any thread: the file's header
// is read first, then the file is read and decoded (DDS, BMP, PNG, TGA, JPG)
// there, and its bytes are kept. The pixels reach the renderer on the main
// thread at the first draw, decoded again from those bytes, and again on each
// new device. Null when the file is missing, truncated or corrupt, or when the
// picture is larger than PlatLargestTextureSide(), which is found from the
// file's header before anything is decoded.
PlatTexture* PlatCreateTextureFromFile(const char* path);
// No display device takes a texture with a longer side; no decoder here does.
constexpr int PLAT_TEXTURE_SIDE_LIMIT = 16384;
// The longest side of a texture the display device takes, in pixels: what the
// renderer of the device made last reports, 8192 while none has reported one.
// Any thread.
int PlatLargestTextureSide();
// The sides of the picture in a file, from its header alone: nothing is
// decoded. False when the file is missing or its header is one the decoders
// refuse outright (no picture format of theirs, cut short, sides of 0, more
// pixels than its bytes could hold). Any thread.
bool PlatReadPictureSize(const char* path, int* width, int* height);
void PlatReleaseTexture(PlatTexture* texture);

// ---------------------------------------------------------------------------
// Fonts.
struct PlatFont;
struct PlatFontDesc {
    int height;           // character height in pixels
    int weight;           // 700 bold
    const char* face;     // family name, found through fontconfig
};
// Makes a private font file's faces available to PlatCreateFont (by family).
bool PlatAddFontResource(const char* path);
bool PlatRemoveFontResource(const char* path);
PlatFont* PlatCreateFont(PlatDevice* device, const PlatFontDesc& desc);
void PlatReleaseFont(PlatFont* font);
void PlatFontBegin(PlatFont* font);
void PlatFontEnd(PlatFont* font);
constexpr uint32_t DT_LEFT = 0;
constexpr uint32_t DT_CENTER = 1;
constexpr uint32_t DT_RIGHT = 2;
struct PlatRect {
    int left, top, right, bottom;
};
// Draws one line at the top of the rectangle, aligned by the flags and cut at
// the rectangle's edges. Returns the text height in pixels.
int PlatDrawText(PlatFont* font, const char* text, const PlatRect& rect, uint32_t flags,
                 uint32_t argb);

// ---------------------------------------------------------------------------
// Keyboard and mouse, read as DirectInput-style devices. Key state is 256
// bytes indexed by DirectInput scan code, 0x80 while down. A key pressed and
// released between two reads reads down once; autorepeat is ignored; keys
// count only while a game window has the focus. Controllers press the key
// codes given to PlatSetControllerBindings.
struct PlatInputDevice;
enum class PlatInputKind { Keyboard, Mouse };
bool PlatInputStartup();  // false when no input can be had
PlatInputDevice* PlatCreateInputDevice(PlatInputKind kind);
PlatResult PlatSetDataFormat(PlatInputDevice* device, uint32_t stateBytes);
// Binds the device to a window (foreground, non-exclusive).
PlatResult PlatSetCooperativeLevel(PlatInputDevice* device, PlatWindow* window);
PlatResult PlatAcquire(PlatInputDevice* device);
// Keyboard: 256 bytes. Mouse: 20 bytes in the layout of PlatMouseState.
PlatResult PlatGetDeviceState(PlatInputDevice* device, uint32_t size, void* state);
struct PlatMouseState {
    int32_t lX, lY, lZ;       // motion since the previous read; y grows downward
    uint8_t rgbButtons[8];    // 0x80 while down
};
static_assert(sizeof(PlatMouseState) == 20, "DIMOUSESTATE2 layout");
// Relative mouse mode (the match): the cursor is captured and only motion counts.
void PlatSetRelativeMouse(bool relative);

// Gamepads: what controller n (0 or 1) presses. Codes of 0 press nothing.
struct PlatControllerBindings {
    uint8_t right, left, down, up;
    uint8_t attack, attackHigh, attackMed, attackLow;
    uint8_t taunt, pause;
};
void PlatSetControllerBindings(int controller, const PlatControllerBindings& bindings);
// While on (the start), the first pad also steers the menu: its D-pad up and
// down press UP and DOWN (200, 208), A presses RETURN (28), B ESCAPE (1). Off
// in a match, where ESCAPE may be the QUIT key.
void PlatSetControllerMenuKeys(bool enabled);

// ---------------------------------------------------------------------------
// Sound: one performance mixing a primary segment with secondary ones.
struct PlatSegment;
bool PlatSoundStartup();   // opens the audio device; false when it cannot
void PlatSoundShutdown();  // stops everything and closes the device
// Decodes a wave file; any thread; null on failure.
PlatSegment* PlatLoadSegment(const char* path);
// True when the segment can be played on the open performance.
bool PlatDownloadSegment(PlatSegment* segment);
// Primary: replaces the primary segment. Secondary: mixed over it.
bool PlatPlaySegment(PlatSegment* segment, bool secondary);
void PlatStopAllSound();
void PlatReleaseSegment(PlatSegment* segment);

// ---------------------------------------------------------------------------
// TCP over IPv4.
using PlatSocket = intptr_t;
constexpr PlatSocket PLAT_INVALID_SOCKET = -1;
constexpr int PLAT_SOCKET_ERROR = -1;
bool PlatSocketStartup();
void PlatSocketCleanup();
PlatSocket PlatSocketTcp();
bool PlatBind(PlatSocket socket, uint16_t port);  // INADDR_ANY
bool PlatListen(PlatSocket socket, int backlog);
// Blocks until a peer comes or the socket is shut down or closed.
PlatSocket PlatAccept(PlatSocket socket, uint32_t* peerAddress, uint16_t* peerPort);
// Blocks until connected, refused, or the socket is shut down or closed.
bool PlatConnect(PlatSocket socket, uint32_t address, uint16_t port);
bool PlatSetNonBlocking(PlatSocket socket);
// Sends small writes at once instead of gathering them (TCP_NODELAY).
bool PlatSetNoDelay(PlatSocket socket);
// Bytes sent, or PLAT_SOCKET_ERROR (also when it would block).
int PlatSend(PlatSocket socket, const void* data, int size);
// Bytes read, 0 when the peer closed, or PLAT_SOCKET_ERROR.
int PlatRecv(PlatSocket socket, void* buffer, int size);
// After a PLAT_SOCKET_ERROR from PlatRecv: the socket is merely empty.
bool PlatLastSocketWouldBlock();
// UDP over IPv4, for the shared match's side channel: a non-blocking socket
// bound to `port` on every address (0: any free port, given in *boundPort).
// Closed with PlatCloseSocket.
PlatSocket PlatOpenDatagram(uint16_t port, uint16_t* boundPort);
// Bytes sent, or PLAT_SOCKET_ERROR (also when it would block).
int PlatSendDatagram(PlatSocket socket, uint32_t address, uint16_t port, const void* data, int size);
// One waiting datagram (cut to `size`) and its sender; PLAT_SOCKET_ERROR
// when none waits or the socket failed.
int PlatReceiveDatagram(PlatSocket socket, void* buffer, int size, uint32_t* address, uint16_t* port);
// Wakes a thread blocked in accept or connect on it; the descriptor stays open.
void PlatShutdownSocket(PlatSocket socket);
void PlatCloseSocket(PlatSocket socket);
// Dotted IPv4 text to an address in host order, as inet_addr converts it:
// PLAT_INADDR_NONE when it does not convert (which 255.255.255.255 also gives).
constexpr uint32_t PLAT_INADDR_NONE = 0xFFFFFFFFu;
uint32_t PlatInetAddr(const char* text);
// A host name to its first IPv4 address (host order); false when not found.
// The empty name is this machine (the loopback address), as Winsock's
// gethostbyname("") answers with the local host.
bool PlatResolveHost(const char* name, uint32_t* address);
