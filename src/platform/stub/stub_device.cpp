// Display modes, the device, vertex buffers and drawing: the quads that would
// have been drawn are written down.
#include <cstring>

#include "platform/stub/stub_internal.h"

using namespace stub;

// ---------------------------------------------------------------------------
// Display modes.

uint32_t PlatGetDisplayModeCount() {
    Call call("GetDisplayModeCount");
    // A scripted failure answers 0, which the caller cannot tell from an empty list of modes.
    return call.Returns(!call.scripted()) ? static_cast<uint32_t>(Record().displayModes.size()) : 0;
}

bool PlatEnumDisplayMode(uint32_t index, PlatDisplayMode* mode) {
    Call call("EnumDisplayMode");
    const std::vector<PlatDisplayMode>& modes = Record().displayModes;
    // With the three default modes, indices 0 to 2 succeed; index 3 fails and leaves *mode as it
    // was.
    if (!call.Returns(!call.scripted() && mode && index < modes.size())) return false;
    *mode = modes[index];
    return true;
}

bool PlatGetDesktopDisplayMode(PlatDisplayMode* mode) {
    Call call("GetDesktopDisplayMode");
    if (!call.Returns(!call.scripted() && mode)) return false;
    *mode = PlatDisplayMode{1024, 768, 60, 0x16161804};
    return true;
}

// ---------------------------------------------------------------------------
// The device.

PlatDevice* PlatCreateDevice(PlatWindow* window, const PlatPresentParams& params,
                             uint32_t createFlags) {
    Call call("CreateDevice");
    StubCall& record = call.record();
    // The request is written down before the check below, so a refused creation still shows its
    // flags and size. For a windowed device, width and height stay 0 whatever params holds.
    record.flags = createFlags;
    record.windowed = params.windowed;
    if (!params.windowed) {
        record.width = static_cast<int>(params.width);
        record.height = static_cast<int>(params.height);
    }
    // At least one of the hardware and software flags must be set. A zero width or height is
    // refused only in full screen.
    if (!call.Returns(!call.scripted() && Current(window) && window->live &&
                      (createFlags & (PLAT_CREATE_HARDWARE | PLAT_CREATE_SOFTWARE)) &&
                      (params.windowed || (params.width != 0 && params.height != 0)))) {
        return nullptr;
    }
    // One device per window: a new one takes the place of the one before.
    if (window->device) window->device->window = nullptr;
    // A device displaced above stays live but has no window: its cooperative level reads
    // PLAT_DEVICE_LOST and its quads are not recorded.
    PlatDevice* device = new PlatDevice{Handles().epoch, true, window, false, 0, 0, nullptr, nullptr};
    Handles().devices.push_back(device);
    window->device = device;
    return device;
}

void PlatReleaseDevice(PlatDevice* device) {
    Call call("ReleaseDevice");
    if (!call.Usable(device, "device")) return;
    device->live = false;
    // A displaced device already has a null window, so releasing it late leaves the newer device
    // attached to that window.
    if (device->window && device->window->device == device) device->window->device = nullptr;
    device->window = nullptr;
}

PlatResult PlatTestCooperativeLevel(PlatDevice* device) {
    Call call("TestCooperativeLevel");
    // The scripted level shows only through a usable device that still has its window; otherwise
    // the answer is PLAT_DEVICE_LOST, whatever the test set.
    return call.Usable(device, "device") && device->window ? Record().cooperativeLevel
                                                           : PLAT_DEVICE_LOST;
}

void PlatSetRenderState(PlatDevice* device, PlatRenderState renderState, uint32_t value) {
    Call call("SetRenderState");
    if (!call.Usable(device, "device")) return;
    // Other render states are accepted without effect; this one is kept because each StubDraw
    // copies it.
    if (renderState == PLAT_RS_ALPHATESTENABLE) device->alphaTest = value != 0;
}

void PlatClear(PlatDevice* device, uint32_t) {
    Call call("Clear");
    call.Usable(device, "device");
}

void PlatBeginScene(PlatDevice* device) {
    Call call("BeginScene");
    call.Usable(device, "device");
}

void PlatEndScene(PlatDevice* device) {
    Call call("EndScene");
    call.Usable(device, "device");
}

void PlatPresent(PlatDevice* device) {
    Call call("Present");
    // This comes before the handle check, so presenting a released device also resets the idle
    // wait, though it does not add to presents.
    if (device) Pretend().mayWait = false;  // as the real queue hears of any present
    if (call.Usable(device, "device")) ++Record().presents;
}

// ---------------------------------------------------------------------------
// Vertex buffers.

PlatVertexBuffer* PlatCreateVertexBuffer(PlatDevice* device, uint32_t bytes) {
    Call call("CreateVertexBuffer");
    // The handle is checked only when no failure is scripted, and a size of 0 bytes is refused.
    if (!call.Returns(!call.scripted() && call.Usable(device, "device") && bytes != 0)) return nullptr;
    PlatVertexBuffer* buffer =
        new PlatVertexBuffer{Handles().epoch, true, std::vector<uint8_t>(bytes, 0)};
    Handles().vertexBuffers.push_back(buffer);
    return buffer;
}

void* PlatLockVertexBuffer(PlatVertexBuffer* buffer) {
    Call call("LockVertexBuffer");
    // The pointer leads straight into the buffer's own storage: writes count at once, without
    // waiting for the unlock, and it must not be used after the release.
    return call.Returns(!call.scripted() && call.Usable(buffer, "vertex buffer")) ? buffer->bytes.data()
                                                                                 : nullptr;
}

void PlatUnlockVertexBuffer(PlatVertexBuffer* buffer) {
    Call call("UnlockVertexBuffer");
    call.Usable(buffer, "vertex buffer");
}

void PlatReleaseVertexBuffer(PlatVertexBuffer* buffer) {
    Call call("ReleaseVertexBuffer");
    if (!call.Usable(buffer, "vertex buffer")) return;
    buffer->live = false;
    // The swap frees the vertex storage now, where clear() could keep its capacity; the small
    // record itself remains.
    std::vector<uint8_t>().swap(buffer->bytes);
}

// ---------------------------------------------------------------------------
// Drawing.

void PlatSetViewTranslation(PlatDevice* device, float x, float y, float) {
    Call call("SetViewTranslation");
    if (!call.Usable(device, "device")) return;
    device->viewX = x;
    device->viewY = y;
}

void PlatSetTexture(PlatDevice* device, PlatTexture* texture) {
    Call call("SetTexture");
    if (Current(texture) && !texture->live) Misuse("SetTexture with a released texture");
    // A released texture is reported above and still stored, so a draw that reaches it checks it
    // again.
    if (call.Usable(device, "device")) device->texture = texture;
}

void PlatSetStreamSource(PlatDevice* device, PlatVertexBuffer* buffer) {
    Call call("SetStreamSource");
    if (Current(buffer) && !buffer->live) Misuse("SetStreamSource with a released vertex buffer");
    // Only the pointer is kept: vertices written between this call and the draw are the ones
    // recorded.
    if (call.Usable(device, "device")) device->stream = buffer;
}

void PlatDrawQuadStrip(PlatDevice* device) {
    Call call("DrawQuadStrip");
    if (!call.Usable(device, "device")) return;
    PlatTexture* texture = device->texture;
    PlatVertexBuffer* stream = device->stream;
    // The checks stop at the first failure, so without a window neither texture nor stream is
    // examined. A buffer one byte short of four vertices draws nothing.
    if (!device->window || !call.Usable(texture, "texture") || !call.Usable(stream, "vertex buffer") ||
        stream->bytes.size() < 4 * sizeof(PlatVertex)) {
        return;
    }
    StubDraw draw;
    draw.texture = texture->name;
    // The vertices are copied from the start of the buffer, so refilling it for the next quad
    // leaves this record unchanged.
    std::memcpy(draw.vertices.data(), stream->bytes.data(), 4 * sizeof(PlatVertex));
    draw.viewX = device->viewX;
    draw.viewY = device->viewY;
    draw.alphaTest = device->alphaTest;
    Record().draws.push_back(draw);
}
