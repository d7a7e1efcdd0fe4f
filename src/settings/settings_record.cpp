// The one settings record and its defaults.
#include "match/match_state.h"
#include "settings/settings.h"

#include <initializer_list>

Settings settings;

uint8_t KeyBindings::*const BindingFields[BINDING_COUNT] = {
    &KeyBindings::attackHigh, &KeyBindings::attackLow, &KeyBindings::attackMed,
    &KeyBindings::attack,     &KeyBindings::taunt,     &KeyBindings::right,
    &KeyBindings::left,       &KeyBindings::down,      &KeyBindings::up,
};

void ClearSettings(Settings* s) { *s = Settings{}; }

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
