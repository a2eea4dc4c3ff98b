// The main window's action table: name, caption, shortcut and hint of every command, declared
// once.
#pragma once

#include <QKeySequence>

namespace tavil {

struct TActionSpec {
    const char* name;
    const char* caption;
    // In QKeySequence's portable text, empty for none; several are separated by "; ", the first
    // being the one menus show (X takes Ctrl+Alt+Fn for switching consoles, so a key of that
    // kind comes second, after one that reaches the program).
    const char* shortcut;
    const char* hint;      // empty for none
};

// Every action in list order. The menu actions (actFile ... actHelp) and the submenu actions
// are the menus' own actions.
extern const TActionSpec kActionTable[];
extern const int kActionCount;

}  // namespace tavil
