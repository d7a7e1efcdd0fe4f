// Textures: a file that exists "decodes", at the size the test gave it.
#include "platform/stub/stub_internal.h"

using namespace stub;

namespace {

// The picture's sides: the test's, else 64 x 64.
StubSize PictureSize(const char* path) {
    auto size = Record().textureSizes.find(path);
    return size != Record().textureSizes.end() ? size->second : StubSize{64, 64};
}

bool PictureFileUsable(const char* path) {
    return path && *path && !PathFails(path) && IsRegularFile(MapPath(path));
}

// Only a picture whose size the test gave can be too large.
bool TooLarge(const char* path) {
    auto size = Record().textureSizes.find(path);
    const int largest = Record().largestTextureSide;
    return size != Record().textureSizes.end() &&
           (size->second.width > largest || size->second.height > largest);
}

}  // namespace

PlatTexture* PlatCreateTextureFromFile(const char* path) {
    Call call("CreateTextureFromFile");
    if (!call.Returns(!call.scripted() && PictureFileUsable(path) && !TooLarge(path))) return nullptr;
    PlatTexture* texture = new PlatTexture{Handles().epoch, true, path};
    Handles().textures.push_back(texture);
    Record().texturesLoaded.push_back(path);
    return texture;
}

int PlatLargestTextureSide() {
    Call call("LargestTextureSide");
    return Record().largestTextureSide;
}

bool PlatReadPictureSize(const char* path, int* width, int* height) {
    Call call("ReadPictureSize");
    if (!call.Returns(!call.scripted() && PictureFileUsable(path))) return false;
    const StubSize sides = PictureSize(path);
    if (width) *width = sides.width;
    if (height) *height = sides.height;
    return true;
}

void PlatReleaseTexture(PlatTexture* texture) {
    Call call("ReleaseTexture");
    if (call.Usable(texture, "texture")) texture->live = false;
}
