// The one settings record and its defaults.
#include "match/match_state.h"
#include "settings/settings.h"

#include <initializer_list>

Settings settings;

void ClearSettings(Settings* s) {
    s->playMode = PLAYMODE_NONE;
    s->screenWidth = 0;
    s->screenHeight = 0;
    s->screenStartX = 0;
    s->screenStartY = 0;
    s->bitsPerPixel = 0;
    s->refreshRate = 0;
    s->pauseKey = 0;
    s->quitKey = 0;
    s->gravity = 0.0f;
    s->airControl = 0.0f;
    s->player1Character.clear();
    s->player2Character.clear();
    s->backgroundSound.clear();
    s->serverName.clear();
    s->hasPlayerName = false;
    s->playerName.clear();
    s->backgroundImage.clear();
    s->localPort = 0;
    s->windowed = 0;
    s->playSound = 0;
}

void SetDefaultSettings(Settings* s, Fighter* fighter1, Fighter* fighter2) {
    s->playMode = PLAYMODE_NONE;
    s->screenWidth = 640;
    s->screenHeight = 480;
    s->screenStartX = 100;
    s->screenStartY = 100;
    s->bitsPerPixel = 8;
    s->refreshRate = 60;
    s->pauseKey = 80;  // NUMPAD2
    s->quitKey = 27;   // RBRACKET
    s->gravity = 2.45f;
    s->airControl = 0.5f;
    s->player1Character = "Strider";
    s->player2Character = "Ken";
    s->backgroundSound = "strider.wav";
    s->serverName = "";
    s->backgroundImage = "background.bmp";
    s->localPort = 12000;
    s->windowed = 1;
    s->playSound = 1;
    // The taunt stays as it is: unbound (0) unless the file binds it.
    for (Fighter* fighter : {fighter1, fighter2}) {
        KeyBindings& keys = fighter->keys;
        keys.attackHigh = 3;  // "2"
        keys.attackLow = 1;   // ESCAPE
        keys.attackMed = 2;   // "1"
        keys.attack = 16;     // Q
        keys.right = 68;      // F10
        keys.left = 65;       // F7
        keys.down = 83;       // DECIMAL
        keys.up = 87;         // F11
    }
}
