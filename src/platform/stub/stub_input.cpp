// Keyboard and mouse: the keys the test set, no mouse motion. Controllers:
// nothing to press.
#include <cstring>

#include "platform/stub/stub_internal.h"

using namespace stub;

// Plays keyboard and mouse from what the test put in the record. A device must pass through
// PlatSetDataFormat and then PlatAcquire before PlatGetDeviceState answers it, and each step keeps
// its progress in the PlatInputDevice. The operations that answer a PlatResult report through
// Answer, which also marks the call as failed or not.
bool PlatInputStartup() {
    Call call("InputStartup");
    return call.Returns(!call.scripted());
}

PlatInputDevice* PlatCreateInputDevice(PlatInputKind kind) {
    Call call("CreateInputDevice");
    if (!call.Returns(!call.scripted())) return nullptr;
    PlatInputDevice* device = new PlatInputDevice{Handles().epoch, kind, 0, false};
    Handles().inputDevices.push_back(device);
    return device;
}

namespace {

// Writes the outcome of an operation answering a PlatResult and returns it.
PlatResult Answer(Call& call, PlatResult result) {
    call.Returns(result == PLAT_OK);
    return result;
}

}  // namespace

PlatResult PlatSetDataFormat(PlatInputDevice* device, uint32_t stateBytes) {
    Call call("SetDataFormat");
    if (call.scripted()) return Answer(call, call.FailResult());
    if (!Current(device)) return Answer(call, E_FAIL);
    // The keyboard state is one byte for each of 256 keys. Holding stateBytes to this size is what
    // lets PlatGetDeviceState copy whole structures into the caller's buffer.
    const uint32_t expected =
        device->kind == PlatInputKind::Keyboard ? 256u : uint32_t(sizeof(PlatMouseState));
    if (stateBytes != expected) return Answer(call, E_FAIL);
    device->stateBytes = stateBytes;
    return Answer(call, PLAT_OK);
}

PlatResult PlatSetCooperativeLevel(PlatInputDevice* device, PlatWindow* window) {
    Call call("SetCooperativeLevel");
    if (call.scripted()) return Answer(call, call.FailResult());
    return Answer(call, Current(device) && Current(window) && window->live ? PLAT_OK : E_FAIL);
}

PlatResult PlatAcquire(PlatInputDevice* device) {
    Call call("Acquire");
    if (call.scripted()) return Answer(call, call.FailResult());
    if (!Current(device) || device->stateBytes == 0) return Answer(call, E_FAIL);
    device->acquired = true;
    return Answer(call, PLAT_OK);
}

PlatResult PlatGetDeviceState(PlatInputDevice* device, uint32_t size, void* out) {
    Call call("GetDeviceState");
    if (call.scripted()) return Answer(call, call.FailResult());
    if (!Current(device) || !out || device->stateBytes == 0 || size != device->stateBytes) {
        return Answer(call, E_FAIL);
    }
    // Tested after the format, so DIERR_NOTACQUIRED is answered only to a request that was
    // otherwise right.
    if (!device->acquired) return Answer(call, DIERR_NOTACQUIRED);
    if (device->kind == PlatInputKind::Keyboard) {
        StubState& state = Record();
        std::array<uint8_t, 256> keys = state.keys;
        // A queued snapshot serves one read; once the queue is empty, reads fall back to
        // state.keys, which stays as the test set it.
        if (!state.keyReads.empty()) {
            keys = state.keyReads.front();
            state.keyReads.pop_front();
        }
        std::memcpy(out, keys.data(), keys.size());
    } else {
        std::memset(out, 0, sizeof(PlatMouseState));
    }
    return Answer(call, PLAT_OK);
}

void PlatSetRelativeMouse(bool) { Call call("SetRelativeMouse"); }

void PlatSetControllerBindings(int, const PlatControllerBindings&) {
    Call call("SetControllerBindings");
}

void PlatSetControllerMenuKeys(bool) { Call call("SetControllerMenuKeys"); }
