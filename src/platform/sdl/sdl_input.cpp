// Keyboard, mouse and controllers, read the DirectInput way.
//
// The state is built from events, not sampled: a key pressed and released
// within one frame (xdotool sends the two 6 ms apart) would otherwise never be
// seen. A press is latched until the next read, so it reads down exactly once.
#include <array>
#include <cstring>

#include <mutex>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace {

// SDL scancode -> DirectInput scan code, for every key of a PC keyboard whose
// DirectInput code has a name. Several SDL keys may share one code (the two
// mute keys).
struct ScancodePair {
    SDL_Scancode sdl;  // SDL's USB-based scancode
    uint8_t code;      // DirectInput scan code (DIK_*)
};
constexpr ScancodePair SCANCODE_PAIRS[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32}, {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67}, {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102},
    // Japanese and Brazilian keys. Katakana/Hiragana is KANA on Windows.
    {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_LANG3, 112}, {SDL_SCANCODE_LANG4, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},  // Ro, and "/?" of the ABNT keyboard
    {SDL_SCANCODE_INTERNATIONAL4, 121},  // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, 123},  // Muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 125},  // Yen
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_AUDIOPREV, 144},
    {SDL_SCANCODE_LANG2, 148},  // Hanja, the Kanji key of Korean keyboards
    {SDL_SCANCODE_STOP, 149},
    {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_AUDIOMUTE, 160}, {SDL_SCANCODE_MUTE, 160},
    {SDL_SCANCODE_CALCULATOR, 161}, {SDL_SCANCODE_AUDIOPLAY, 162},
    {SDL_SCANCODE_AUDIOSTOP, 164},
    {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_VOLUMEUP, 176},
    {SDL_SCANCODE_AC_HOME, 178}, {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_SYSREQ, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221}, {SDL_SCANCODE_POWER, 222}, {SDL_SCANCODE_SLEEP, 223},
    {SDL_SCANCODE_AC_SEARCH, 229}, {SDL_SCANCODE_AC_BOOKMARKS, 230},
    {SDL_SCANCODE_AC_REFRESH, 231}, {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233}, {SDL_SCANCODE_AC_BACK, 234},
    {SDL_SCANCODE_COMPUTER, 235}, {SDL_SCANCODE_MAIL, 236}, {SDL_SCANCODE_MEDIASELECT, 237},
};

struct ScancodeTable {
    std::array<uint8_t, SDL_NUM_SCANCODES> toCode{};  // SDL scancode -> DIK, 0 for none
    ScancodeTable() {
        for (const ScancodePair& pair : SCANCODE_PAIRS) toCode[pair.sdl] = pair.code;
    }
};
const ScancodeTable scancodeTable;

constexpr int CONTROLLER_SLOTS = 2;
constexpr int STICK_DEAD_ZONE = 13107;  // 40 % of the axis range: a resting stick is centred

struct ControllerSlot {
    SDL_GameController* controller;             // open controller, or null
    SDL_JoystickID instance;                    // its joystick instance id
    bool buttons[SDL_CONTROLLER_BUTTON_MAX];    // held now
    bool tapped[SDL_CONTROLLER_BUTTON_MAX];     // pressed with the focus since the last read
    int16_t leftX, leftY;                       // left stick position, axis units
    PlatControllerBindings bindings;            // key codes it presses
};

struct InputState {
    bool focused;                 // one of our windows has the keyboard focus
    bool keyDown[256];            // held now, by DirectInput code
    bool keyLatched[256];         // pressed since the previous keyboard read
    int32_t motionX, motionY;     // mouse counts since the previous mouse read
    int32_t wheel;                // wheel, 120 a notch (WHEEL_DELTA), since the previous read
    bool buttonDown[8];           // mouse buttons held now, DirectInput order
    bool buttonLatched[8];        // pressed since the previous mouse read
    ControllerSlot pads[CONTROLLER_SLOTS];
    bool menuKeys = true;         // the first pad also presses the menu's keys
};
InputState input;

void ClearHeld() {
    std::memset(input.keyDown, 0, sizeof input.keyDown);
    std::memset(input.keyLatched, 0, sizeof input.keyLatched);
    input.motionX = input.motionY = input.wheel = 0;
    std::memset(input.buttonDown, 0, sizeof input.buttonDown);
    std::memset(input.buttonLatched, 0, sizeof input.buttonLatched);
    for (ControllerSlot& pad : input.pads) std::memset(pad.tapped, 0, sizeof pad.tapped);
    // The pads keep their state: SDL reports their buttons and sticks whether
    // or not we have the focus, so it is never stale.
}

// SDL buttons 1, 2, 3 are left, middle, right; DirectInput orders them left,
// right, middle. X1 and X2 follow.
int MouseButtonIndex(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return sdlButton >= 6 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

ControllerSlot* FindPad(SDL_JoystickID instance) {
    for (ControllerSlot& pad : input.pads) {
        if (pad.controller && pad.instance == instance) return &pad;
    }
    return nullptr;
}

void OpenController(int deviceIndex) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (instance < 0 || FindPad(instance)) return;  // SDL may announce a pad twice
    for (ControllerSlot& pad : input.pads) {
        if (pad.controller) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) return;
        PlatControllerBindings keep = pad.bindings;
        pad = ControllerSlot{};
        pad.controller = controller;
        pad.instance = instance;
        pad.bindings = keep;
        return;
    }
    // A third pad plays nobody.
}

void CloseController(SDL_JoystickID instance) {
    ControllerSlot* pad = FindPad(instance);
    if (!pad) return;
    SDL_GameControllerClose(pad->controller);
    PlatControllerBindings keep = pad->bindings;
    *pad = ControllerSlot{};
    pad->bindings = keep;
}

void Press(uint8_t* keys, uint8_t code) {
    if (code != 0) keys[code] = 0x80;
}

// The codes a pad's buttons press. Face buttons: A (the one under the thumb)
// is the plain attack, then B high, X medium, Y low; either shoulder taunts.
struct ButtonCode {
    SDL_GameControllerButton button;
    uint8_t PlatControllerBindings::*code;
};
constexpr ButtonCode PAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, &PlatControllerBindings::right},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, &PlatControllerBindings::left},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, &PlatControllerBindings::down},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, &PlatControllerBindings::up},
    {SDL_CONTROLLER_BUTTON_A, &PlatControllerBindings::attack},
    {SDL_CONTROLLER_BUTTON_B, &PlatControllerBindings::attackHigh},
    {SDL_CONTROLLER_BUTTON_X, &PlatControllerBindings::attackMed},
    {SDL_CONTROLLER_BUTTON_Y, &PlatControllerBindings::attackLow},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, &PlatControllerBindings::taunt},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, &PlatControllerBindings::taunt},
    {SDL_CONTROLLER_BUTTON_START, &PlatControllerBindings::pause},
};

// The menu is driven by keys; the first pad stands in for the arrows, Return
// and Escape.
constexpr uint8_t MENU_UP = 200, MENU_DOWN = 208, MENU_ENTER = 28, MENU_BACK = 1;

// A button pressed and released between two reads counts as held once.
void PressPad(const ControllerSlot& pad, bool first, uint8_t* keys) {
    const PlatControllerBindings& b = pad.bindings;
    auto held = [&pad](SDL_GameControllerButton button) {
        return pad.buttons[button] || pad.tapped[button];
    };
    for (const ButtonCode& entry : PAD_BUTTONS) {
        if (held(entry.button)) Press(keys, b.*(entry.code));
    }
    if (pad.leftX > STICK_DEAD_ZONE) Press(keys, b.right);
    if (pad.leftX < -STICK_DEAD_ZONE) Press(keys, b.left);
    if (pad.leftY > STICK_DEAD_ZONE) Press(keys, b.down);  // SDL's y grows downward
    if (pad.leftY < -STICK_DEAD_ZONE) Press(keys, b.up);
    if (first && input.menuKeys) {
        if (held(SDL_CONTROLLER_BUTTON_DPAD_UP)) Press(keys, MENU_UP);
        if (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) Press(keys, MENU_DOWN);
        if (held(SDL_CONTROLLER_BUTTON_A)) Press(keys, MENU_ENTER);
        if (held(SDL_CONTROLLER_BUTTON_B)) Press(keys, MENU_BACK);
    }
}

}  // namespace

struct PlatInputDevice {
    PlatInputKind kind;    // keyboard or mouse
    uint32_t stateBytes;   // the data format: 256 (keyboard) or 20 (mouse); 0 until set
    PlatWindow* window;    // the cooperative level's window, or null
    bool acquired;         // reads are allowed
};

uint8_t SdlScancodeToKeyCode(SDL_Scancode scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return scancodeTable.toCode[scancode];
}

void SdlInputFocus(bool focused) {
    // Whatever was held when the focus went may be released elsewhere, where
    // we never hear of it: forget it all, both ways.
    ClearHeld();
    input.focused = focused;
}

void SdlInputHandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!input.focused || event.key.repeat) return;
            uint8_t code = SdlScancodeToKeyCode(event.key.keysym.scancode);
            if (code == 0) return;
            bool down = event.type == SDL_KEYDOWN;
            input.keyDown[code] = down;
            if (down) input.keyLatched[code] = true;
            return;
        }
        case SDL_MOUSEMOTION:
            if (!input.focused) return;
            input.motionX += event.motion.xrel;
            input.motionY += event.motion.yrel;
            return;
        case SDL_MOUSEWHEEL: {
            if (!input.focused) return;
            int32_t notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            input.wheel += notches * 120;
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!input.focused) return;
            int index = MouseButtonIndex(event.button.button);
            if (index < 0) return;
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            input.buttonDown[index] = down;
            if (down) input.buttonLatched[index] = true;
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
            OpenController(event.cdevice.which);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseController(event.cdevice.which);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            ControllerSlot* pad = FindPad(event.cbutton.which);
            if (!pad || event.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return;
            bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
            pad->buttons[button] = down;
            if (down && input.focused) pad->tapped[button] = true;
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            ControllerSlot* pad = FindPad(event.caxis.which);
            if (!pad) return;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->leftX = event.caxis.value;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->leftY = event.caxis.value;
            return;
        }
        default:
            return;
    }
}

bool PlatInputStartup() { return SdlEnsureVideo(); }

PlatInputDevice* PlatCreateInputDevice(PlatInputKind kind) {
    // Devices live as long as the process, as the game never releases them;
    // the list keeps every one of them held to the end.
    static std::vector<PlatInputDevice*>& made = *new std::vector<PlatInputDevice*>;
    static std::mutex madeMutex;
    std::lock_guard<std::mutex> lock(madeMutex);
    made.push_back(new PlatInputDevice{kind, 0, nullptr, false});
    return made.back();
}

PlatResult PlatSetDataFormat(PlatInputDevice* device, uint32_t stateBytes) {
    if (!device) return E_FAIL;
    uint32_t expected = device->kind == PlatInputKind::Keyboard ? 256u
                                                                : uint32_t(sizeof(PlatMouseState));
    if (stateBytes != expected) return E_FAIL;
    device->stateBytes = stateBytes;
    return PLAT_OK;
}

PlatResult PlatSetCooperativeLevel(PlatInputDevice* device, PlatWindow* window) {
    if (!device || !window || !window->sdl) return E_FAIL;
    device->window = window;
    return PLAT_OK;
}

// Acquiring always succeeds once the data format is set: a keyboard whose
// window lacks the focus simply reads all keys up. DirectInput would fail the
// read instead, and a caller that re-acquires while the result is
// DIERR_INPUTLOST could then loop for as long as the window is in the back.
PlatResult PlatAcquire(PlatInputDevice* device) {
    if (!device || device->stateBytes == 0) return E_FAIL;
    device->acquired = true;
    return PLAT_OK;
}

PlatResult PlatGetDeviceState(PlatInputDevice* device, uint32_t size, void* state) {
    if (!device || !state || device->stateBytes == 0 || size != device->stateBytes) return E_FAIL;
    if (!device->acquired) return DIERR_NOTACQUIRED;
    if (device->kind == PlatInputKind::Keyboard) {
        uint8_t* keys = static_cast<uint8_t*>(state);
        std::memset(keys, 0, 256);
        if (input.focused) {
            for (int code = 0; code < 256; ++code) {
                if (input.keyDown[code] || input.keyLatched[code]) keys[code] = 0x80;
            }
            for (int slot = 0; slot < CONTROLLER_SLOTS; ++slot) {
                if (input.pads[slot].controller) PressPad(input.pads[slot], slot == 0, keys);
            }
        }
        std::memset(input.keyLatched, 0, sizeof input.keyLatched);
        for (ControllerSlot& pad : input.pads) std::memset(pad.tapped, 0, sizeof pad.tapped);
        return PLAT_OK;
    }
    PlatMouseState mouse{};
    mouse.lX = input.motionX;
    mouse.lY = input.motionY;
    mouse.lZ = input.wheel;
    for (int i = 0; i < 8; ++i) {
        mouse.rgbButtons[i] = (input.buttonDown[i] || input.buttonLatched[i]) ? 0x80 : 0;
    }
    input.motionX = input.motionY = input.wheel = 0;
    std::memset(input.buttonLatched, 0, sizeof input.buttonLatched);
    std::memcpy(state, &mouse, sizeof mouse);
    return PLAT_OK;
}

void PlatSetRelativeMouse(bool relative) {
    if (!SdlEnsureVideo()) return;
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

void PlatSetControllerBindings(int controller, const PlatControllerBindings& bindings) {
    if (controller < 0 || controller >= CONTROLLER_SLOTS) return;
    input.pads[controller].bindings = bindings;
}

void PlatSetControllerMenuKeys(bool enabled) { input.menuKeys = enabled; }
