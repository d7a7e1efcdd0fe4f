// Playing the background sound and the characters' sounds on the platform's
// one performance (what is played is loaded by sound_loading.cpp).
#include "sound/sound.h"

#include "platform/platform.h"

bool PlayBackgroundSound() {
    if (!sound.backgroundSegment) return false;
    if (!PlatDownloadSegment(sound.backgroundSegment)) return false;
    return PlatPlaySegment(sound.backgroundSegment, false);
}

void PlaySecondarySound(PlatSegment* segment) {
    if (sound.performance && segment) PlatPlaySegment(segment, true);
}
