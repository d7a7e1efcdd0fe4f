// Font resources and fonts: the text that would have been drawn is written down.
#include <algorithm>

#include "platform/stub/stub_internal.h"

using namespace stub;

// Keeps font resources as a list of paths and fonts as handles that know only their pixel height,
// so drawing text appends a StubTextDraw to the record and answers that height.
bool PlatAddFontResource(const char* path) {
    Call call("AddFontResource");
    const bool ok = !call.scripted() && path && !PathFails(path) && IsRegularFile(MapPath(path));
    if (ok) Pretend().fontResources.push_back(path);
    return call.Returns(ok);
}

bool PlatRemoveFontResource(const char* path) {
    Call call("RemoveFontResource");
    if (call.scripted() || !path) return call.Returns(false);
    std::vector<std::string>& added = Pretend().fontResources;
    auto found = std::find(added.rbegin(), added.rend(), path);
    if (found == added.rend()) return call.Returns(false);
    // A reverse iterator's base() lies one past its element. With the list a, b, a, the search
    // finds the last a, and the stepped iterator's base is index 2: the newest duplicate goes.
    added.erase(std::next(found).base());
    return call.Returns(true);
}

PlatFont* PlatCreateFont(PlatDevice* device, const PlatFontDesc& desc) {
    Call call("CreateFont");
    // Heights of -16 and 16 both give 16; zero is refused below.
    const int height = desc.height < 0 ? -desc.height : desc.height;
    if (!call.Returns(!call.scripted() && call.Usable(device, "device") && height != 0)) return nullptr;
    PlatFont* font = new PlatFont{Handles().epoch, true, height};
    Handles().fonts.push_back(font);
    return font;
}

void PlatReleaseFont(PlatFont* font) {
    Call call("ReleaseFont");
    if (call.Usable(font, "font")) font->live = false;
}

void PlatFontBegin(PlatFont* font) {
    Call call("FontBegin");
    call.Usable(font, "font");
}

void PlatFontEnd(PlatFont* font) {
    Call call("FontEnd");
    call.Usable(font, "font");
}

int PlatDrawText(PlatFont* font, const char* text, const PlatRect& rect, uint32_t flags,
                 uint32_t argb) {
    Call call("DrawText");
    if (!call.Usable(font, "font") || !text) return 0;
    Record().texts.push_back(StubTextDraw{text, rect, flags, argb});
    return font->height;
}
