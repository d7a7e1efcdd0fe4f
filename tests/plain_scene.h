// The match drawn the plain way, for comparing with the device's picture:
// every quad one SDL_RenderGeometry of its whole picture, scaled (and
// mirrored) by the renderer itself, with the device's view mapping (-1..1
// fills the back buffer, y up), in the scene's order. The health numbers are
// left to the game's own DrawScene (PlainHealthNumbers): text is drawn the
// same way everywhere.
#pragma once

#include <SDL2/SDL.h>

#include <cstring>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "network/remote_motion.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "platform/sdl/sdl_internal.h"

namespace plain_scene {

constexpr uint32_t ALPHA_REF = 8;  // the game's alpha test

// One quad translated by (tx, ty); false when its picture cannot be had.
inline bool Quad(float tx, float ty, PlatTexture* texture, PlatVertexBuffer* buffer, bool blend) {
    static const int strip[6] = {0, 1, 2, 2, 1, 3};
    if (!texture) return true;
    SDL_Texture* sdl = SdlTextureFor(texture, graphics.device, ALPHA_REF);
    if (!sdl) return false;
    int w = 0, h = 0;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    PlatVertex quad[4];
    std::memcpy(quad, PlatLockVertexBuffer(buffer), sizeof quad);
    PlatUnlockVertexBuffer(buffer);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float x = quad[i].x + tx, y = quad[i].y + ty;
        v[i].position.x = (x + 1.0f) * 0.5f * static_cast<float>(w);
        v[i].position.y = (1.0f - y) * 0.5f * static_cast<float>(h);
        v[i].color = SDL_Color{255, 255, 255, 255};
        v[i].tex_coord.x = quad[i].u;
        v[i].tex_coord.y = quad[i].v;
    }
    SDL_SetTextureBlendMode(sdl, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return SDL_RenderGeometry(SdlDeviceRenderer(graphics.device), sdl, v, 4, strip, 6) == 0;
}

// The sky's two copies, the fighters, the obstacles in use; false when a
// picture could not be had. The frame's target is the device's: begin the
// frame with PlatClear.
inline bool Quads() {
    bool ok = Quad(0, match.backgroundScroll, graphics.backgroundTexture, graphics.backgroundQuad, false);
    ok &= Quad(0, match.backgroundScroll - backgroundHeight, graphics.backgroundTexture,
               graphics.backgroundQuad, false);
    auto fighter = [&](const Fighter& f, DrawnPlace at) {
        return Quad(at.x, at.y, ShownTexture(f), f.facingLeft ? graphics.mirroredQuad : graphics.normalQuad,
                    true);
    };
    ok &= fighter(fighter1, DrawnPlace{fighter1.positionX, fighter1.positionY});
    if (match.fighter2Active) ok &= fighter(fighter2, Fighter2DrawnPlace());
    for (const Obstacle& o : match.obstacles) {
        if (o.positionX > FREE_SLOT) {
            ok &= Quad(o.positionX, o.positionY, graphics.obstacleTexture, graphics.normalQuad, true);
        }
    }
    return ok;
}

// The health numbers over it: the game's DrawScene with every picture taken
// away draws them alone.
inline void HealthNumbers() {
    PlatTexture* sky = graphics.backgroundTexture;
    PlatTexture* obstacle = graphics.obstacleTexture;
    const int shown1 = fighter1.shownClip, shown2 = fighter2.shownClip;
    graphics.backgroundTexture = graphics.obstacleTexture = nullptr;
    fighter1.shownClip = fighter2.shownClip = -1;
    DrawScene();
    graphics.backgroundTexture = sky;
    graphics.obstacleTexture = obstacle;
    fighter1.shownClip = shown1;
    fighter2.shownClip = shown2;
}

}  // namespace plain_scene
