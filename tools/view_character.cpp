// quelm-view-character: plays a character pack's clips the way the game plays
// them, facing right or mirrored as fighter 2 faces, with every frame's body
// and attack boxes drawn over it and the loader's notes beside it. With --png
// it opens no window and writes a contact sheet of every frame of every clip.
//
//   quelm-view-character [--png FILE] <character-folder>
//   quelm-view-character [--png FILE] <run-folder|Characters-folder> <name>
//
// The pack is found, loaded with the game's own loader and judged by the pack
// report the checker shares, so both tools take the same folders and give the
// same verdict; it is drawn with the game's own fighter drawing, so what shows
// here is what a match shows. Frames are numbered as their files are, from 1.
// Exit status: 0 playable, 1 the game would refuse the pack, 2 usage, 3 no
// window, device or file could be made.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/shell.h"
#include "shared/pack_report.h"
#include "shared/png_file.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* TOOL = "quelm-view-character";
constexpr int EXIT_PLAYABLE = PACK_PLAYABLE;
constexpr int EXIT_REFUSED = PACK_REFUSED;
constexpr int EXIT_USAGE = PACK_USAGE;
constexpr int EXIT_NO_OUTPUT = 3;

// The header word a pack names a clip with, and its index: "ATTACKHIGH (2)".
std::string ClipLabel(uint32_t clip) {
    return std::string(CLIP_WORDS[clip]) + " (" + std::to_string(clip) + ")";
}

constexpr uint32_t BODY_COLOUR = 0xFF00FF00;    // pure green: no demo pack wears it
constexpr uint32_t ATTACK_COLOUR = 0xFFFF00FF;  // pure magenta
constexpr uint32_t BACKDROP = 0xFF383C44;       // behind the frames
constexpr uint32_t LABEL_BACKDROP = 0xFF22252B; // behind the sheet's row labels
constexpr uint32_t GRID_COLOUR = 0xFF101114;    // the sheet's lines and empty cells
constexpr uint32_t TEXT_COLOUR = 0xFFE8E8E8;
constexpr uint32_t DIM_COLOUR = 0xFFA0A4AC;
constexpr uint32_t WARNING_COLOUR = 0xFFFFD040;
constexpr uint32_t ERROR_COLOUR = 0xFFFF7070;
constexpr int OUTLINE_PIXELS = 2;  // a box edge is drawn this thick, centred on the edge
constexpr int FONT_WEIGHT_BOLD = 700;

// DirectInput scan codes of the viewer's keys.
constexpr uint8_t KEY_ESCAPE = 1;
constexpr uint8_t KEY_B = 48;
constexpr uint8_t KEY_M = 50;
constexpr uint8_t KEY_SPACE = 57;
constexpr uint8_t KEY_UP = 200;
constexpr uint8_t KEY_LEFT = 203;
constexpr uint8_t KEY_RIGHT = 205;
constexpr uint8_t KEY_DOWN = 208;

// The window: the game's own 4:3 shape, the fighter left, the notes right.
constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;
constexpr float WINDOW_FIGHTER_X = -0.6f;  // units
constexpr int PANEL_LEFT = 340;            // pixels
constexpr int PANEL_FONT = 15;             // pixels
constexpr int PANEL_LINE = 18;             // pixels
constexpr int PANEL_COLUMNS = 49;          // characters of Courier 15 in the panel

// The sheet: frames are drawn one by one on a square back buffer, the fighter
// quad in its middle, and cut out with a margin for boxes reaching past it.
// One row per clip and facing (right, then mirrored), one cell per frame;
// lines of GRID pixels run round the row label and every cell, so cell
// (row, column) has its top-left corner at x = 2 * GRID + LABEL_WIDTH +
// column * (CELL + GRID), y = GRID + row * (CELL + GRID), and its quad
// CELL_MARGIN pixels in from there. Tests and the pictures of the pack notes rely on it.
constexpr int SHEET_VIEW = 512;   // back-buffer side, pixels: the quad is a quarter of it
constexpr int QUAD_PIXELS = SHEET_VIEW / 4;
constexpr int CELL_MARGIN = 20;   // pixels around the quad
constexpr int CELL = QUAD_PIXELS + 2 * CELL_MARGIN;
constexpr int CELL_ORIGIN = (SHEET_VIEW - QUAD_PIXELS) / 2 - CELL_MARGIN;
constexpr int GRID = 2;           // pixels of line between cells
constexpr int LABEL_WIDTH = 216;  // pixels of row label left of the cells
constexpr int SHEET_COLUMNS = 12; // longer clips go on over further rows
constexpr int CELL_FONT = 13;
constexpr int CELL_FILE_COLUMNS = 19;  // characters of Courier 13 in a cell
constexpr int LABEL_FONT = 16;

void Usage() {
    std::fprintf(stderr,
                 "usage: quelm-view-character [--png FILE] <character-folder>\n"
                 "       quelm-view-character [--png FILE] <run-folder|Characters-folder> <name>\n"
                 "Plays the character's clips as the game does, with each frame's body box\n"
                 "(green) and attack box (magenta), and the loader's notes beside them.\n"
                 "Keys: Left/Right frame, Up/Down clip, M mirror, B boxes, Space play/pause,\n"
                 "Escape quits. --png FILE writes a contact sheet of every frame instead.\n"
                 "Exit status: 0 playable, 1 not playable, 2 usage, 3 no window or file.\n");
}

// The colour of a report line in the window.
uint32_t ColourOf(const PackLine& line) {
    switch (line.kind) {
        case PackLine::WARNING: return WARNING_COLOUR;
        case PackLine::ERROR:
        case PackLine::VERDICT_REFUSED: return ERROR_COLOUR;
        case PackLine::VERDICT_PLAYABLE: break;
    }
    return TEXT_COLOUR;
}

// A report line as the panel shows it: the pack's name heads the panel, so a
// note keeps only its line number.
std::string PanelText(const PackLine& line) {
    std::string text = line.followOn ? "-> " : "";
    if (line.line > 0) text += "line " + std::to_string(line.line) + ": ";
    return text + line.said;
}

// The file a frame's texture comes from, as the pack names it ("punch_2.dds").
std::string FrameFile(const PackReport& report, uint32_t clip, uint32_t frame) {
    const std::vector<std::string>& files = report.notes.frameFiles[clip];
    if (frame >= files.size()) return std::string();
    const std::string& path = files[frame];
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Words to lines of at most `columns` characters (a longer word is cut).
std::vector<std::string> Wrap(const std::string& text, size_t columns, const std::string& indent) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        const size_t room = columns - (lines.empty() ? 0 : indent.size());
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            lines.push_back(lines.empty() ? line : indent + line);
            line.clear();
        }
        while (word.size() > room) {
            lines.push_back((lines.empty() ? "" : indent) + word.substr(0, room));
            word.erase(0, room);
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(lines.empty() ? line : indent + line);
    return lines;
}

// What the viewer draws with besides the game's scene: one quad refilled for
// every box edge, a one-texel texture per box colour, and its text font.
struct Stage {
    PlatVertexBuffer* rect = nullptr;
    PlatTexture* body = nullptr;
    PlatTexture* attack = nullptr;
    PlatFont* font = nullptr;
    PlatFont* labelFont = nullptr;
    int width = 0;  // back buffer, pixels
    int height = 0;
};
Stage stage;

PlatTexture* Swatch(uint32_t argb) { return PlatCreateTextureFromPixels(&argb, 1, 1); }

// The game's window, device and fighter quads, at the given back-buffer size.
// BuildSceneGeometry also loads a background, which the viewer does not draw:
// it gets a small plain picture of the viewer's own, so any pack folder works.
bool StartStage(int width, int height, int fontHeight, int labelFontHeight) {
    ClearSettings(&settings);
    settings.windowed = 1;
    settings.screenWidth = static_cast<uint32_t>(width);
    settings.screenHeight = static_cast<uint32_t>(height);
    settings.screenStartX = 40;
    settings.screenStartY = 40;
    if (!StartClock()) return false;
    if (!CreateWindowQS(&graphics.appWindow)) return false;
    if (StartGraphics(graphics.appWindow.window) < 0) return false;

    std::error_code error;
    const fs::path backdrop =
        fs::temp_directory_path(error) /
        ("quelm-view-character-" + std::to_string(std::random_device{}()) + ".png");
    const std::vector<uint32_t> plain(4, BACKDROP);
    if (!WritePngFile(TOOL, backdrop, plain, 2, 2)) return false;
    settings.backgroundImage = backdrop.string();
    const PlatResult built = BuildSceneGeometry();
    fs::remove(backdrop, error);
    if (built < 0) return false;

    stage.rect = PlatCreateVertexBuffer(graphics.device, 4 * sizeof(PlatVertex));
    stage.body = Swatch(BODY_COLOUR);
    stage.attack = Swatch(ATTACK_COLOUR);
    stage.font = PlatCreateFont(graphics.device, PlatFontDesc{fontHeight, FONT_WEIGHT_BOLD, "Courier"});
    stage.labelFont =
        PlatCreateFont(graphics.device, PlatFontDesc{labelFontHeight, FONT_WEIGHT_BOLD, "Courier"});
    PlatGetBackBufferSize(graphics.device, &stage.width, &stage.height);
    return stage.rect && stage.body && stage.attack && stage.font && stage.labelFont;
}

void StopStage() {
    PlatReleaseFont(stage.font);
    PlatReleaseFont(stage.labelFont);
    PlatReleaseVertexBuffer(stage.rect);
    PlatReleaseTexture(stage.body);
    PlatReleaseTexture(stage.attack);
    stage = Stage{};
    PlatReleaseTexture(graphics.backgroundTexture);
    graphics.backgroundTexture = nullptr;
    ReleaseAll();
    DestroyWindowQS(&graphics.appWindow);
    FreeDisplayModes();
}

// A filled rectangle in play units (y up).
void FillRect(float x1, float y1, float x2, float y2, PlatTexture* colour) {
    auto* v = static_cast<PlatVertex*>(PlatLockVertexBuffer(stage.rect));
    if (!v) return;
    v[0] = {x2, y2, 0, 1, 0};
    v[1] = {x1, y2, 0, 0, 0};
    v[2] = {x2, y1, 0, 1, 1};
    v[3] = {x1, y1, 0, 0, 1};
    PlatUnlockVertexBuffer(stage.rect);
    PlatSetViewTranslation(graphics.device, 0, 0, 0);
    PlatSetTexture(graphics.device, colour);
    PlatSetStreamSource(graphics.device, stage.rect);
    PlatDrawQuadStrip(graphics.device);
}

// One box of the frame, placed on the fighter as the match places it. A box
// without width or height touches nothing and is not drawn; a mirrored attack
// box has its edges the other way round, which the outline does not mind.
void Outline(const Fighter& fighter, float bx1, float by1, float bx2, float by2, PlatTexture* colour) {
    if (bx1 == bx2 || by1 == by2) return;
    const float x1 = fighter.positionX + (std::min(bx1, bx2) - 0.5f) * fighterWidth;
    const float x2 = fighter.positionX + (std::max(bx1, bx2) - 0.5f) * fighterWidth;
    const float y1 = fighter.positionY + (std::min(by1, by2) - 0.5f) * fighterHeight;
    const float y2 = fighter.positionY + (std::max(by1, by2) - 0.5f) * fighterHeight;
    const float hx = OUTLINE_PIXELS / static_cast<float>(stage.width);  // half a line, units
    const float hy = OUTLINE_PIXELS / static_cast<float>(stage.height);
    FillRect(x1 - hx, y1 - hy, x2 + hx, y1 + hy, colour);
    FillRect(x1 - hx, y2 - hy, x2 + hx, y2 + hy, colour);
    FillRect(x1 - hx, y1 - hy, x1 + hx, y2 + hy, colour);
    FillRect(x2 - hx, y1 - hy, x2 + hx, y2 + hy, colour);
}

void DrawBoxes(const Fighter& fighter) {
    const FrameBox* box = fighter.currentBox;
    if (!box) return;
    Outline(fighter, box->bodyX1, box->bodyY1, box->bodyX2, box->bodyY2, stage.body);
    Outline(fighter, box->attackX1, box->attackY1, box->attackX2, box->attackY2, stage.attack);
}

// Holds one frame still: its texture and its box of the facing chosen, as
// clip playback shows a frame.
void HoldFrame(Fighter* fighter, uint32_t clip, uint32_t frame) {
    const AnimationClip* c = ClipOf(*fighter, clip);
    fighter->clipIndex = clip;
    fighter->shownClip = static_cast<int32_t>(clip);
    fighter->shownFrame = frame;
    fighter->currentBox = c && c->activeBoxes && frame < c->frameCount ? c->activeBoxes + frame : nullptr;
}

// Facing left draws the mirrored quad and uses every clip's mirrored boxes.
void Face(Fighter* fighter, bool left) {
    fighter->facingLeft = left;
    SetClipOrientation(fighter, left);
}

std::vector<uint32_t> PresentClips(const Fighter& fighter) {
    std::vector<uint32_t> clips;
    for (uint32_t clip = 0; clip < CLIP_COUNT; ++clip) {
        if (ClipOf(fighter, clip)) clips.push_back(clip);
    }
    return clips;
}

void Text(PlatFont* font, const std::string& text, int x, int y, uint32_t colour) {
    PlatDrawText(font, text.c_str(), PlatRect{x, y, stage.width - 4, y + 64}, DT_LEFT, colour);
}

std::string Seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(s));
    return text;
}

std::string Loops(uint32_t loops) { return loops == LOOP_FOREVER ? "INF" : std::to_string(loops); }

std::string BoxText(const char* what, float x1, float y1, float x2, float y2) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f %.3f %.3f %.3f", what, static_cast<double>(x1),
                  static_cast<double>(y1), static_cast<double>(x2), static_cast<double>(y2));
    return text;
}

// ---------------------------------------------------------------------------
// The contact sheet.

struct SheetRow {
    uint32_t clip;
    bool mirrored;
    uint32_t firstFrame;  // rows after a clip's first go on with its later frames
};

// Copies a width x height block of the back buffer at (sx, sy) into the sheet.
void Blit(const std::vector<uint32_t>& view, std::vector<uint32_t>* sheet, int sheetWidth, int sx,
          int sy, int width, int height, int dx, int dy) {
    for (int y = 0; y < height; ++y) {
        std::memcpy(&(*sheet)[static_cast<size_t>(dy + y) * sheetWidth + dx],
                    &view[static_cast<size_t>(sy + y) * SHEET_VIEW + sx], width * sizeof(uint32_t));
    }
}

bool ReadView(std::vector<uint32_t>* view) {
    view->assign(static_cast<size_t>(SHEET_VIEW) * SHEET_VIEW, 0);
    return PlatReadBackBuffer(graphics.device, view->data(), SHEET_VIEW, SHEET_VIEW);
}

// A file name cut to `columns` characters from the left, where the frame
// number and extension stay.
std::string FitName(const std::string& name, size_t columns) {
    if (name.size() <= columns) return name;
    return "..." + name.substr(name.size() - (columns - 3));
}

int WriteSheet(const fs::path& out, const PackReport& report) {
    std::vector<SheetRow> rows;
    uint32_t longest = 0;
    for (uint32_t clip : PresentClips(fighter1)) {
        const uint32_t frames = ClipOf(fighter1, clip)->frameCount;
        longest = std::max(longest, frames);
        for (bool mirrored : {false, true}) {
            for (uint32_t first = 0; first == 0 || first < frames; first += SHEET_COLUMNS) {
                rows.push_back({clip, mirrored, first});
            }
        }
    }
    if (rows.empty()) {
        std::fprintf(stderr, "quelm-view-character: the pack has no clip to show\n");
        return EXIT_REFUSED;
    }
    const int columns = static_cast<int>(std::clamp<uint32_t>(longest, 1, SHEET_COLUMNS));
    // Lines of GRID pixels run round every label and cell.
    const int cellsLeft = GRID + LABEL_WIDTH + GRID;
    const int width = cellsLeft + columns * (CELL + GRID);
    const int height = static_cast<int>(rows.size()) * (CELL + GRID) + GRID;
    std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, GRID_COLOUR);
    std::vector<uint32_t> view;

    fighter1.positionX = 0.0f;
    fighter1.positionY = 0.0f;
    for (size_t r = 0; r < rows.size(); ++r) {
        const SheetRow& row = rows[r];
        const AnimationClip* clip = ClipOf(fighter1, row.clip);
        const int top = GRID + static_cast<int>(r) * (CELL + GRID);

        PlatBeginScene(graphics.device);
        PlatClear(graphics.device, LABEL_BACKDROP);
        PlatFontBegin(stage.labelFont);
        Text(stage.labelFont, ClipLabel(row.clip), 10, 10, TEXT_COLOUR);
        Text(stage.labelFont, row.mirrored ? "mirrored" : "facing right", 10, 32, TEXT_COLOUR);
        if (row.firstFrame == 0) {
            Text(stage.labelFont, std::to_string(clip->frameCount) + " frame(s)", 10, 62, DIM_COLOUR);
            Text(stage.labelFont, "SPEED " + Seconds(clip->frameTime), 10, 82, DIM_COLOUR);
            Text(stage.labelFont, "LOOPTIMES " + Loops(clip->loopCount), 10, 102, DIM_COLOUR);
        } else {
            Text(stage.labelFont, "(continued)", 10, 62, DIM_COLOUR);
        }
        PlatFontEnd(stage.labelFont);
        PlatEndScene(graphics.device);
        if (!ReadView(&view)) return EXIT_NO_OUTPUT;
        Blit(view, &sheet, width, 0, 0, LABEL_WIDTH, CELL, GRID, top);

        Face(&fighter1, row.mirrored);
        for (int column = 0; column < columns; ++column) {
            const uint32_t frame = row.firstFrame + static_cast<uint32_t>(column);
            if (frame >= clip->frameCount) break;
            HoldFrame(&fighter1, row.clip, frame);
            PlatBeginScene(graphics.device);
            PlatClear(graphics.device, BACKDROP);
            DrawFighter(fighter1);
            DrawBoxes(fighter1);
            PlatFontBegin(stage.font);
            std::string label = "frame " + std::to_string(frame + 1);
            if (!ShownTexture(fighter1)) label += ": no picture";
            Text(stage.font, label, CELL_ORIGIN + 4, CELL_ORIGIN + 2, TEXT_COLOUR);
            Text(stage.font, FitName(FrameFile(report, row.clip, frame), CELL_FILE_COLUMNS),
                 CELL_ORIGIN + 4, CELL_ORIGIN + CELL - CELL_FONT - 4, DIM_COLOUR);
            PlatFontEnd(stage.font);
            PlatEndScene(graphics.device);
            if (!ReadView(&view)) return EXIT_NO_OUTPUT;
            Blit(view, &sheet, width, CELL_ORIGIN, CELL_ORIGIN, CELL, CELL,
                 cellsLeft + column * (CELL + GRID), top);
        }
    }
    if (!WritePngFile(TOOL, out, sheet, width, height)) return EXIT_NO_OUTPUT;
    std::printf("%s: %zu row(s) of up to %d frame(s), cells of %d pixels\n", out.c_str(),
                rows.size(), columns, CELL);
    return EXIT_PLAYABLE;
}

// ---------------------------------------------------------------------------
// The window.

struct Viewer {
    std::vector<uint32_t> clips;  // the clips the pack has
    size_t selected = 0;          // index into clips
    uint32_t frame = 0;           // the frame held while paused
    bool playing = true;
    bool boxes = true;
};

uint32_t SelectedClip(const Viewer& viewer) {
    return viewer.clips.empty() ? CLIP_DEFAULT : viewer.clips[viewer.selected];
}

// Starts the selected clip over at time t.
void Restart(const Viewer& viewer, float t) {
    fighter1.clipIndex = SelectedClip(viewer);
    fighter1.clipStartTime = t;
}

void DrawPanel(const Viewer& viewer, const PackReport& report) {
    int y = 12;
    auto line = [&](const std::string& text, uint32_t colour) {
        Text(stage.font, text, PANEL_LEFT, y, colour);
        y += PANEL_LINE;
    };
    PlatFontBegin(stage.font);
    line(report.name, TEXT_COLOUR);
    if (!viewer.clips.empty()) {
        const int32_t shown = fighter1.shownClip;
        const AnimationClip* clip = shown >= 0 ? ClipOf(fighter1, static_cast<uint32_t>(shown)) : nullptr;
        if (clip) {
            line(ClipLabel(shown) + "  frame " +
                     std::to_string(fighter1.shownFrame + 1) + " of " +
                     std::to_string(clip->frameCount),
                 TEXT_COLOUR);
            const std::string file = FrameFile(report, static_cast<uint32_t>(shown), fighter1.shownFrame);
            line((file.empty() ? std::string("no FILE") : file) +
                     (ShownTexture(fighter1) ? "" : ": no picture"),
                 DIM_COLOUR);
            line(std::string(fighter1.facingLeft ? "mirrored" : "facing right") + "  " +
                     (viewer.playing ? "playing" : "paused") + "  boxes " +
                     (viewer.boxes ? "on" : "off"),
                 TEXT_COLOUR);
            line("SPEED " + Seconds(clip->frameTime) + "  LOOPTIMES " + Loops(clip->loopCount),
                 DIM_COLOUR);
            if (shown != static_cast<int32_t>(SelectedClip(viewer))) {
                line(ClipLabel(SelectedClip(viewer)) + " has ended: the game shows this",
                     WARNING_COLOUR);
            }
        }
        if (const FrameBox* box = fighter1.currentBox) {
            line(BoxText("body  ", box->bodyX1, box->bodyY1, box->bodyX2, box->bodyY2), BODY_COLOUR);
            line(BoxText("attack", box->attackX1, box->attackY1, box->attackX2, box->attackY2),
                 ATTACK_COLOUR);
        } else {
            line("this frame has no boxes", WARNING_COLOUR);
        }
    }
    y += PANEL_LINE / 2;
    line("The loader's notes:", TEXT_COLOUR);
    const int keysTop = stage.height - 3 * PANEL_LINE - 8;
    for (const PackLine& note : report.lines) {
        const std::string text = PanelText(note);
        for (const std::string& part : Wrap(text, PANEL_COLUMNS, note.followOn ? "     " : "  ")) {
            if (y + PANEL_LINE > keysTop) break;
            line(part, ColourOf(note));
        }
    }
    y = keysTop;
    line("Left/Right frame   Up/Down clip", DIM_COLOUR);
    line("M mirror   B boxes   Space play/pause", DIM_COLOUR);
    line("Escape quits", DIM_COLOUR);
    PlatFontEnd(stage.font);
}

// Acts on the keys pressed since the previous read.
void Steer(Viewer* viewer, const uint8_t* now, const uint8_t* before, float t) {
    auto pressed = [&](uint8_t key) { return now[key] && !before[key]; };
    if (pressed(KEY_ESCAPE)) {
        PlatPostQuitMessage(0);
        return;
    }
    if (viewer->clips.empty()) return;
    const AnimationClip* clip = ClipOf(fighter1, SelectedClip(*viewer));
    const uint32_t frames = std::max<uint32_t>(clip->frameCount, 1);
    if (pressed(KEY_LEFT) || pressed(KEY_RIGHT)) {
        // Stepping holds the clip still, starting from the frame on show.
        if (viewer->playing && fighter1.shownClip == static_cast<int32_t>(SelectedClip(*viewer))) {
            viewer->frame = fighter1.shownFrame;
        }
        viewer->playing = false;
        viewer->frame = pressed(KEY_RIGHT) ? (viewer->frame + 1) % frames : (viewer->frame + frames - 1) % frames;
    }
    if (pressed(KEY_UP) || pressed(KEY_DOWN)) {
        const size_t count = viewer->clips.size();
        viewer->selected = pressed(KEY_DOWN) ? (viewer->selected + 1) % count
                                             : (viewer->selected + count - 1) % count;
        viewer->frame = 0;
        Restart(*viewer, t);
    }
    if (pressed(KEY_SPACE)) {
        if (viewer->playing) {
            viewer->frame = fighter1.shownClip == static_cast<int32_t>(SelectedClip(*viewer)) ? fighter1.shownFrame : 0;
        } else {
            // Play on from the held frame.
            fighter1.clipIndex = SelectedClip(*viewer);
            fighter1.clipStartTime = t - static_cast<float>(viewer->frame) * clip->frameTime;
        }
        viewer->playing = !viewer->playing;
    }
    if (pressed(KEY_M)) Face(&fighter1, !fighter1.facingLeft);
    if (pressed(KEY_B)) viewer->boxes = !viewer->boxes;
}

void ShowNow(Viewer* viewer, float t) {
    if (viewer->clips.empty()) return;
    if (!viewer->playing) {
        HoldFrame(&fighter1, SelectedClip(*viewer), viewer->frame);
        return;
    }
    // The game's playback; where the game would fall back to the default clip
    // at the end of the loops, the viewer starts the clip over.
    if (AdvanceClip(&fighter1, t) != SelectedClip(*viewer)) {
        Restart(*viewer, t);
        AdvanceClip(&fighter1, t);
    }
}

int RunWindow(const PackReport& report) {
    if (!StartInput()) return EXIT_NO_OUTPUT;
    Viewer viewer;
    viewer.clips = PresentClips(fighter1);
    fighter1.positionX = WINDOW_FIGHTER_X;
    fighter1.positionY = 0.0f;
    Restart(viewer, static_cast<float>(ClockSeconds(true)));
    uint8_t before[sizeof input.keyState] = {};
    for (;;) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) break;
        if (pumped == Pumped::Message) continue;
        // A minimized window is not drawn; the next empty peek waits.
        if (PlatTestCooperativeLevel(graphics.device) != 0) continue;
        const float t = static_cast<float>(ClockSeconds(false));
        if (ReadKeyboard()) {
            Steer(&viewer, input.keyState, before, t);
            std::memcpy(before, input.keyState, sizeof before);
        }
        ShowNow(&viewer, t);
        PlatBeginScene(graphics.device);
        PlatClear(graphics.device, BACKDROP);
        DrawFighter(fighter1);
        if (viewer.boxes) DrawBoxes(fighter1);
        DrawPanel(viewer, report);
        PlatEndScene(graphics.device);
        PlatPresent(graphics.device);
    }
    return report.playable ? EXIT_PLAYABLE : EXIT_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
    std::string png;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png") {
            if (i + 1 >= argc || !png.empty()) {
                Usage();
                return EXIT_USAGE;
            }
            png = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return EXIT_USAGE;
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty() || args.size() > 2) {
        Usage();
        return EXIT_USAGE;
    }
    std::error_code error;
    // The sheet's name is the caller's, taken before the run folder is entered.
    const fs::path out = png.empty() ? fs::path() : fs::absolute(png, error);
    PackPlace place;
    if (!FindPacks(TOOL, args, 1, &place)) {
        Usage();
        return EXIT_USAGE;
    }
    if (!EnterRunFolder(TOOL, place)) return EXIT_USAGE;
    // The sheet needs no display: the dummy driver draws in memory.
    if (!png.empty()) setenv("SDL_VIDEODRIVER", "dummy", 1);

    SetStartupValues();
    const bool withSound = StartPackSound();
    const bool sheet = !png.empty();
    // The stage first: the pack is loaded as the game loads it, with a device
    // whose largest texture is known.
    const bool staged = StartStage(sheet ? SHEET_VIEW : WINDOW_WIDTH, sheet ? SHEET_VIEW : WINDOW_HEIGHT,
                                   sheet ? CELL_FONT : PANEL_FONT, LABEL_FONT);
    int status = EXIT_NO_OUTPUT;
    {
        PackReport report;
        CheckPack(place.names[0], withSound, &report);
        PrintReport(report);
        if (!staged) {
            std::fprintf(stderr, "%s: no window or display device could be made\n", TOOL);
        } else if (sheet && !report.playable) {
            status = EXIT_REFUSED;  // no sheet of a pack the game refuses
        } else {
            fighter1 = Fighter{};
            if (report.character != nullptr) GiveCharacter(&fighter1, report.character);
            Face(&fighter1, false);
            status = sheet ? WriteSheet(out, report) : RunWindow(report);
            if (status == EXIT_PLAYABLE && !report.playable) status = EXIT_REFUSED;
        }
        fighter1 = Fighter{};
        StopStage();  // sound goes with the rest; the character's segments after it
    }
    StopPackSound();
    return status;
}
