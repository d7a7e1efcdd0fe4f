// The scene's three quads and the drawing of a frame.
#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "network/remote_motion.h"
#include "shell/match_steps.h"
#include "settings/settings.h"

static constexpr uint32_t QUAD_BYTES = 4 * sizeof(PlatVertex);
static constexpr float FIGHTER_Z = 0.1f;
static constexpr uint32_t HEALTH_COLOR = 0xFFFF0000;  // opaque red
static constexpr int HEALTH_RIGHT_MARGIN = 24;        // pixels kept free right of fighter 2's number
static constexpr int HEALTH_RECT_BOTTOM = 300;        // pixels

// The array reference fixes the count at four vertices, so QUAD_BYTES matches what is copied. A
// failed lock returns false before the copy, with nothing to unlock.
static bool FillQuad(PlatVertexBuffer* buffer, const PlatVertex (&vertices)[4]) {
    void* bytes = PlatLockVertexBuffer(buffer);
    if (!bytes) return false;
    std::memcpy(bytes, vertices, QUAD_BYTES);
    PlatUnlockVertexBuffer(buffer);
    return true;
}

// Needs graphics.device to exist. Each quad is centred on the origin, so a position passed to
// DrawQuad is the quad's centre: a fighter's corners lie 0.25 units either side of it, the
// background's 1 across and 2 up and down. On failure, whatever was already made stays in
// graphics; nothing is freed here.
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
    // Same corners as normal with only the horizontal texture coordinate swapped, so the picture
    // flips about its centre and the fighter does not shift when it turns.
    const PlatVertex mirrored[4] = {{fw, fh, FIGHTER_Z, 0, 0},
                                    {-fw, fh, FIGHTER_Z, 1, 0},
                                    {fw, -fh, FIGHTER_Z, 0, 1},
                                    {-fw, -fh, FIGHTER_Z, 1, 1}};

    if (!(graphics.backgroundQuad = PlatCreateVertexBuffer(graphics.device, QUAD_BYTES))) return E_FAIL;
    if (!(graphics.normalQuad = PlatCreateVertexBuffer(graphics.device, QUAD_BYTES))) return E_FAIL;
    if (!(graphics.mirroredQuad = PlatCreateVertexBuffer(graphics.device, QUAD_BYTES))) return E_FAIL;
    if (!FillQuad(graphics.backgroundQuad, background)) return E_FAIL;
    if (!FillQuad(graphics.normalQuad, normal)) return E_FAIL;
    if (!FillQuad(graphics.mirroredQuad, mirrored)) return E_FAIL;
    graphics.backgroundTexture = PlatCreateTextureFromFile(settings.backgroundImage.c_str());
    if (!graphics.backgroundTexture) return E_FAIL;
    return PLAT_OK;
}

static void DrawQuad(float x, float y, PlatTexture* texture, PlatVertexBuffer* quad) {
    PlatSetViewTranslation(graphics.device, x, y, 0);
    PlatSetTexture(graphics.device, texture);
    PlatSetStreamSource(graphics.device, quad);
    PlatDrawQuadStrip(graphics.device);
}

// The texture of the frame a fighter shows, on the quad of its facing; a
// fighter without a texture draws nothing.
static void DrawFighterAt(const Fighter& fighter, DrawnPlace place) {
    PlatVertexBuffer* quad = fighter.facingLeft ? graphics.mirroredQuad : graphics.normalQuad;
    DrawQuad(place.x, place.y, ShownTexture(fighter), quad);
}

void DrawFighter(const Fighter& fighter) {
    DrawFighterAt(fighter, DrawnPlace{fighter.positionX, fighter.positionY});
}

// Rounds to a whole number padded to four characters: 99.6 shows as 100, and 0.4 shows as 0
// although UpdateFrame ends the match only at 0 or below. Call it between PlatFontBegin and
// PlatFontEnd.
static void DrawHealth(float health, const PlatRect& rect, uint32_t flags) {
    char text[64];
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(health));
    PlatDrawText(graphics.healthFont, text, rect, flags, HEALTH_COLOR);
}

// Both numbers share this rectangle and the alignment flag picks the side. With a screenWidth of
// 640 the right edge is 616.
static PlatRect HealthRect() {
    return PlatRect{0, 0, static_cast<int>(settings.screenWidth) - HEALTH_RIGHT_MARGIN,
                    HEALTH_RECT_BOTTOM};
}

void DrawScene() {
    const PlatRect textRect = HealthRect();
    // The two background copies cover the whole view, opaque: no clear needed.
    PlatSetRenderState(graphics.device, PLAT_RS_ALPHATESTENABLE, 0);
    // The copies are one backgroundHeight apart and meet without a gap. At a scroll of 1 the first
    // spans -1 to 3 and the second -5 to -1. For any scroll from 0 to 4 they cover -2 to 2, which
    // is why UpdateFrame wraps the value.
    DrawQuad(0, match.backgroundScroll, graphics.backgroundTexture, graphics.backgroundQuad);
    DrawQuad(0, match.backgroundScroll - backgroundHeight, graphics.backgroundTexture, graphics.backgroundQuad);
    // Fighters and obstacles need the test back on, or their nearly transparent texels would be
    // drawn too.
    PlatSetRenderState(graphics.device, PLAT_RS_ALPHATESTENABLE, 1);

    DrawFighter(fighter1);
    // A remote fighter 2 is drawn where it most likely is now.
    if (match.fighter2Active) DrawFighterAt(fighter2, Fighter2DrawnPlace());

    for (const Obstacle& obstacle : match.obstacles) {
        // A free slot holds exactly FREE_SLOT, so the strict comparison skips it.
        if (obstacle.positionX > FREE_SLOT) {
            DrawQuad(obstacle.positionX, obstacle.positionY, graphics.obstacleTexture,
                     graphics.normalQuad);
        }
    }

    PlatFontBegin(graphics.healthFont);
    DrawHealth(fighter1.health, textRect, DT_LEFT);
    DrawHealth(fighter2.health, textRect, DT_RIGHT);
    PlatFontEnd(graphics.healthFont);
}

void DrawFrame() {
    PlatBeginScene(graphics.device);
    // Must come before DrawScene, or the picture would lag one update behind the match.
    UpdateFrame();
    DrawScene();
    PlatEndScene(graphics.device);
    PlatPresent(graphics.device);
    graphics.matchFrameShown = true;
}

// Leaves out UpdateFrame, so redrawing an exposed window moves no fighter, scrolls nothing and
// plays no sound.
void PresentLastFrame() {
    PlatBeginScene(graphics.device);
    DrawScene();
    PlatEndScene(graphics.device);
    PlatPresent(graphics.device);
}
