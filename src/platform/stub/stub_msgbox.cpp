// Message boxes: written down and answered IDOK at once.
#include "platform/stub/stub_internal.h"

using namespace stub;

int PlatMessageBox(PlatWindow* owner, const char* text, const char* caption, uint32_t style) {
    Call call("MessageBox");
    StubMessageBox box;
    box.ownerId = Current(owner) ? owner->id : 0;
    box.text = text ? text : "";
    box.caption = caption ? caption : "Error";
    box.style = style;
    Record().messageBoxes.push_back(box);
    return IDOK;
}
