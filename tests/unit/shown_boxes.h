// The message boxes the stub platform was asked to show, one "CAPTION: text"
// line each, as a player would read them off the screen.
#pragma once

#include <string>

#include "platform/stub/stub.h"

inline void ForgetBoxes() { Stub().messageBoxes.clear(); }

inline std::string ShownBoxes() {
    std::string shown;
    for (const StubMessageBox& box : Stub().messageBoxes) shown += box.caption + ": " + box.text + "\n";
    return shown;
}
