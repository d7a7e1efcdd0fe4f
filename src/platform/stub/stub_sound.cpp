// Sound: segments are their paths; what was played is written down.
#include "platform/stub/stub_internal.h"

using namespace stub;

// Pretends to be a sound device: startup sets a flag, shutdown clears it, and loading, downloading
// and playing all need it set. A loaded segment keeps only its path, and playing writes that path
// down with the secondary flag. Stopping changes no sound state here.
bool PlatSoundStartup() {
    Call call("SoundStartup");
    if (!call.Returns(!call.scripted())) return false;
    Pretend().soundOpen = true;
    return true;
}

void PlatSoundShutdown() {
    Call call("SoundShutdown");
    Pretend().soundOpen = false;
}

PlatSegment* PlatLoadSegment(const char* path) {
    Call call("LoadSegment");
    // As the real one: decoding needs the open device's format.
    if (!call.Returns(!call.scripted() && path && Pretend().soundOpen && !PathFails(path) &&
                      IsRegularFile(MapPath(path)))) {
        return nullptr;
    }
    // The new segment carries the current epoch and starts live; Handles() keeps the same pointer
    // that the caller gets.
    PlatSegment* segment = new PlatSegment{Handles().epoch, true, path};
    Handles().segments.push_back(segment);
    Record().segmentsLoaded.push_back(path);
    return segment;
}

bool PlatDownloadSegment(PlatSegment* segment) {
    Call call("DownloadSegment");
    return call.Returns(!call.scripted() && call.Usable(segment, "segment") && Pretend().soundOpen);
}

bool PlatPlaySegment(PlatSegment* segment, bool secondary) {
    Call call("PlaySegment");
    if (!call.Returns(!call.scripted() && call.Usable(segment, "segment") && Pretend().soundOpen)) {
        return false;
    }
    Record().played.push_back(StubPlayed{segment->path, secondary});
    return true;
}

void PlatStopAllSound() { Call call("StopAllSound"); }

void PlatReleaseSegment(PlatSegment* segment) {
    Call call("ReleaseSegment");
    // Only the live mark goes: the object stays allocated, as Handles().segments still points to
    // it.
    if (call.Usable(segment, "segment")) segment->live = false;
}
