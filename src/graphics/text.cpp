// The menu and health fonts and the menu's formatted text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "menu/menu.h"

static const char* const MENU_FONT_FILE = "stilltim.ttf";
static const char* const CONTROLS_TITLE = "PLAYER 1 CONTROLS";
static constexpr size_t CONTROLS_TITLE_BYTES = 18;  // 17 characters and the terminator
static constexpr size_t MENU_TEXT_BYTES = 256;
static constexpr int FONT_WEIGHT_BOLD = 700;

static_assert(sizeof("PLAYER 1 CONTROLS") == CONTROLS_TITLE_BYTES, "title and its copy agree");

bool CreateHealthFont() {
    healthFont = PlatCreateFont(device, PlatFontDesc{28, FONT_WEIGHT_BOLD, "Courier"});
    if (!healthFont) {
        PlatMessageBox(nullptr, "Could not create font", "ERROR", MB_OK);
        return false;
    }
    return true;
}

void CreateMenuFont() {
    // The controls screen rewrites the digit in place, so it needs its own copy.
    controlsTitle = new char[CONTROLS_TITLE_BYTES];
    std::memcpy(controlsTitle, CONTROLS_TITLE, CONTROLS_TITLE_BYTES);

    PlatAddFontResource(MENU_FONT_FILE);  // without it the nearest face stands in
    menuFont = PlatCreateFont(device, PlatFontDesc{32, FONT_WEIGHT_BOLD, "Still Time"});
    if (!menuFont) PlatMessageBox(nullptr, "Could not create font", "ERROR", MB_OK);
}

int DrawMenuText(const PlatRect& rect, uint32_t flags, uint32_t color, const char* format, ...) {
    // The menu goes on without its font: its lines are then simply not drawn.
    if (!menuFont || !format) return 0;
    char text[MENU_TEXT_BYTES];
    va_list values;
    va_start(values, format);
    // A longer text is cut to 255 characters rather than written past the buffer.
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    return PlatDrawText(menuFont, text, rect, flags, color);
}

void ReleaseMenuFont() {
    if (menuFont) {
        PlatReleaseFont(menuFont);
        menuFont = nullptr;
    }
    PlatRemoveFontResource(MENU_FONT_FILE);
}
