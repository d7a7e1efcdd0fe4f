// The scene's three quads and the drawing of a frame.
#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"

static constexpr uint32_t QUAD_BYTES = 4 * sizeof(PlatVertex);
static constexpr float FIGHTER_Z = 0.1f;
static constexpr uint32_t HEALTH_COLOR = 0xFFFF0000;  // opaque red
static constexpr int HEALTH_RIGHT_MARGIN = 24;        // pixels kept free right of fighter 2's number
static constexpr int HEALTH_RECT_BOTTOM = 300;        // pixels

static bool FillQuad(PlatVertexBuffer* buffer, const PlatVertex (&vertices)[4]) {
    void* bytes = PlatLockVertexBuffer(buffer);
    if (!bytes) return false;
    std::memcpy(bytes, vertices, QUAD_BYTES);
    PlatUnlockVertexBuffer(buffer);
    return true;
}

PlatResult BuildSceneGeometry() {
    const float bw = backgroundWidth / 2, bh = backgroundHeight / 2;
    const float fw = fighterWidth / 2, fh = fighterHeight / 2;
    // Strip order: top right, top left, bottom right, bottom left.
    const PlatVertex background[4] = {
        {bw, bh, 0, 1, 0}, {-bw, bh, 0, 0, 0}, {bw, -bh, 0, 1, 1}, {-bw, -bh, 0, 0, 1}};
    const PlatVertex normal[4] = {{fw, fh, FIGHTER_Z, 1, 0},
                                  {-fw, fh, FIGHTER_Z, 0, 0},
                                  {fw, -fh, FIGHTER_Z, 1, 1},
                                  {-fw, -fh, FIGHTER_Z, 0, 1}};
    const PlatVertex mirrored[4] = {{fw, fh, FIGHTER_Z, 0, 0},
                                    {-fw, fh, FIGHTER_Z, 1, 0},
                                    {fw, -fh, FIGHTER_Z, 0, 1},
                                    {-fw, -fh, FIGHTER_Z, 1, 1}};

    if (!(backgroundQuad = PlatCreateVertexBuffer(device, QUAD_BYTES))) return E_FAIL;
    if (!(normalQuad = PlatCreateVertexBuffer(device, QUAD_BYTES))) return E_FAIL;
    if (!(mirroredQuad = PlatCreateVertexBuffer(device, QUAD_BYTES))) return E_FAIL;
    if (!FillQuad(backgroundQuad, background)) return E_FAIL;
    if (!FillQuad(normalQuad, normal)) return E_FAIL;
    if (!FillQuad(mirroredQuad, mirrored)) return E_FAIL;
    backgroundTexture = PlatCreateTextureFromFile(settings.backgroundImage.c_str());
    if (!backgroundTexture) return E_FAIL;
    return PLAT_OK;
}

static void DrawQuad(float x, float y, PlatTexture* texture, PlatVertexBuffer* quad) {
    PlatSetViewTranslation(device, x, y, 0);
    PlatSetTexture(device, texture);
    PlatSetStreamSource(device, quad);
    PlatDrawQuadStrip(device);
}

// The texture in a fighter's current slot and its quad; a fighter without
// either draws nothing.
static void DrawFighter(const Fighter& fighter) {
    PlatTexture* texture = fighter.currentTexture ? *fighter.currentTexture : nullptr;
    PlatVertexBuffer* quad = fighter.quad ? *fighter.quad : nullptr;
    DrawQuad(fighter.positionX, fighter.positionY, texture, quad);
}

static void DrawHealth(float health, const PlatRect& rect, uint32_t flags) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(health));
    PlatDrawText(healthFont, text, rect, flags, HEALTH_COLOR);
}

static void DrawSceneInto(const PlatRect& textRect) {
    // The two background copies cover the whole view, opaque: no clear needed.
    PlatSetRenderState(device, PLAT_RS_ALPHATESTENABLE, 0);
    DrawQuad(0, backgroundScroll, backgroundTexture, backgroundQuad);
    DrawQuad(0, backgroundScroll - backgroundHeight, backgroundTexture, backgroundQuad);
    PlatSetRenderState(device, PLAT_RS_ALPHATESTENABLE, 1);

    DrawFighter(fighter1);
    if (fighter2Active.load(std::memory_order_acquire)) DrawFighter(fighter2);

    for (const Obstacle& obstacle : obstacles) {
        if (obstacle.positionX > FREE_SLOT) {
            DrawQuad(obstacle.positionX, obstacle.positionY, obstacle.texture, normalQuad);
        }
    }

    PlatFontBegin(healthFont);
    DrawHealth(fighter1Health, textRect, DT_LEFT);
    DrawHealth(fighter2Health, textRect, DT_RIGHT);
    PlatFontEnd(healthFont);
}

static PlatRect HealthRect() {
    return PlatRect{0, 0, static_cast<int>(settings.screenWidth) - HEALTH_RIGHT_MARGIN,
                    HEALTH_RECT_BOTTOM};
}

void DrawFrame() {
    const PlatRect textRect = HealthRect();
    PlatBeginScene(device);
    UpdateFrame();
    DrawSceneInto(textRect);
    PlatEndScene(device);
    PlatPresent(device);
}

void DrawScene() { DrawSceneInto(HealthRect()); }
