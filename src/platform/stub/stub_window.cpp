// Window classes and windows: records, nothing on a screen.
#include "platform/stub/stub_internal.h"

namespace stub {

// Keeps window classes by name and windows as plain objects. A window can be made only from a
// class registered before it, whose procedure it is given. Each new window is listed both in
// Handles() and in Record(); destroying it unties it from its device and marks it in both places,
// without freeing it.
void DestroyLiveWindow(PlatWindow* window) {
    // The device may be tied to another window by now, and that tie must stay.
    if (window->device && window->device->window == window) window->device->window = nullptr;
    window->device = nullptr;
    window->live = false;
    for (StubWindowRecord& record : Record().windows) {
        if (record.handle == window) record.destroyed = true;
    }
}

}  // namespace stub

using namespace stub;

bool PlatRegisterWindowClass(const char* className, PlatWindowProc proc) {
    Call call("RegisterWindowClass");
    auto& classes = Pretend().windowClasses;
    // A name already registered is refused, so its first procedure stays.
    const bool ok = !call.scripted() && className && proc && !classes.count(className);
    if (ok) classes[className] = proc;
    return call.Returns(ok);
}

bool PlatUnregisterWindowClass(const char* className) {
    Call call("UnregisterWindowClass");
    // erase counts what it removed: 1 for a registered name, 0 for an unknown one.
    return call.Returns(!call.scripted() && className &&
                        Pretend().windowClasses.erase(className) == 1);
}

PlatWindow* PlatCreateWindow(const PlatWindowDesc& desc) {
    Call call("CreateWindow");
    call.record().width = desc.width;
    call.record().height = desc.height;
    call.record().windowed = desc.windowed;
    Machine& machine = Pretend();
    // A null name gives end(), just as an unknown one does, so one test covers both.
    auto cls = desc.className ? machine.windowClasses.find(desc.className) : machine.windowClasses.end();
    if (!call.Returns(!call.scripted() && cls != machine.windowClasses.end() && desc.width > 0 &&
                      desc.height > 0)) {
        return nullptr;
    }
    PlatWindow* window = new PlatWindow{Handles().epoch, machine.nextWindowId++, cls->second, true, nullptr};
    Handles().windows.push_back(window);
    Record().windows.push_back(StubWindowRecord{window, false});
    return window;
}

bool PlatDestroyWindow(PlatWindow* window) {
    Call call("DestroyWindow");
    // A second destroy finds live already false and changes nothing.
    const bool ok = !call.scripted() && Current(window) && window->live;
    if (ok) DestroyLiveWindow(window);
    return call.Returns(ok);
}

void PlatShowCursor(bool show) {
    Call call("ShowCursor");
    call.record().value = show ? 1 : 0;
}
