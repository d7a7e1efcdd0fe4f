// The menu and health fonts and the menu's formatted text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"

static constexpr const char* MENU_FONT_FILE = "stilltim.ttf";
static constexpr size_t MENU_TEXT_BYTES = 256;
static constexpr int FONT_WEIGHT_BOLD = 700;

bool CreateHealthFont() {
    graphics.healthFont = PlatCreateFont(graphics.device, PlatFontDesc{28, FONT_WEIGHT_BOLD, "Courier"});
    if (!graphics.healthFont) {
        PlatMessageBox(nullptr, "Could not create font", "ERROR", MB_OK);
        return false;
    }
    return true;
}

void CreateMenuFont() {
    PlatAddFontResource(MENU_FONT_FILE);  // without it the nearest face stands in
    graphics.menuFont = PlatCreateFont(graphics.device, PlatFontDesc{32, FONT_WEIGHT_BOLD, "Still Time"});
    if (!graphics.menuFont) PlatMessageBox(nullptr, "Could not create font", "ERROR", MB_OK);
}

int DrawMenuText(const PlatRect& rect, uint32_t flags, uint32_t color, const char* format, ...) {
    // The menu goes on without its font: its lines are then simply not drawn.
    if (!graphics.menuFont || !format) return 0;
    char text[MENU_TEXT_BYTES];
    va_list values;
    va_start(values, format);
    // A longer text is cut to 255 characters rather than written past the buffer.
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    return PlatDrawText(graphics.menuFont, text, rect, flags, color);
}

void ReleaseMenuFont() {
    if (graphics.menuFont) {
        PlatReleaseFont(graphics.menuFont);
        graphics.menuFont = nullptr;
    }
    PlatRemoveFontResource(MENU_FONT_FILE);
}
