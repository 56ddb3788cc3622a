// The screen in words, for screen readers: every control of the front screen that takes
// taps with its name and its place, the board as a grid of 64 cells with their stones, the
// texts the pictures carry (scores, turn, notices, the how-to pages), the service alerts as
// dialogs, and what just happened (a move and what it turned, a pass, the result). The
// browser's page keeps a mirror of it beside the canvas; a tap on a mirrored control goes
// through the game's own input, at the control's place.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace tr {

class App;

struct AccessItem {
    enum class Kind { Heading, Text, Button, Grid, Cell, Group, Dialog, Frame };
    Kind kind = Kind::Text;
    std::string key;          // the object's path: the same for as long as it lives
    std::string label;        // what it is called
    std::string description;  // a dialog's message
    Rect rect;                // screen pixels, origin top-left
    bool enabled = true;      // a tap on it acts now
    int pressed = -1;         // a toggle's state: 1 on, 0 off; -1 for no toggle
    int row = -1, column = -1;         // a cell's place, from the top left
    std::vector<AccessItem> children;  // a grid's cells, a group's or a dialog's controls
    ObjRef object;            // where a tap on it goes
};

struct AccessView {
    std::string screen;             // the front screen: "title", "start", "game", ...
    std::string language;           // "ja" or "en"
    int width = 0, height = 0;      // the screen the rectangles are in, pixels
    std::vector<AccessItem> items;  // in reading order
    std::string focus;              // the key of the control under the focus ring, or ""
};

// What the screen shows now.
AccessView describeScreen(App& app);
// The view for the page: compact JSON.
std::string accessJson(const AccessView& view);
// A hash of what the view is made from, cheap enough for every frame: while it stays the
// same, so does the view.
std::uint64_t accessFacts(App& app);

// Follows the screen from frame to frame.
class AccessWatcher {
public:
    explicit AccessWatcher(App& app) : app_(&app) {}
    // After a frame: true when the view changed (json() and view() have the new one).
    // `said` gets what happened since the last call, as a sighted player would see it.
    bool afterFrame(std::vector<std::string>& said);
    const std::string& json() const { return json_; }
    const AccessView& view() const { return view_; }
    // A tap on the control of the current view with this key, through the game's input at
    // the control's place; `keepRing` leaves the focus ring on it (a key did it). False
    // when the view has no such control now.
    bool tap(const std::string& key, bool keepRing);
    // The focus ring goes on that control (the page's keyboard focus went there).
    bool focus(const std::string& key);

    // What the game showed at one look, for saying what changed between two.
    struct Seen {
        std::string screen;
        bool board = false;  // the game's board is in reach
        int stones[64] = {};
        int turn = -1;    // the turn indicator: 0 the player's, 1 the computer's, -1 none
        int notice = -1;  // the board's notice: 0 pass, 1 game over, 2 final, -1 none
        int result[2] = {};  // the result screen's counts, the player's first
        std::string notes;   // the short notice over the screen
    };
    // What a sighted player saw happen from `was` to `now`, in words.
    static std::vector<std::string> happened(const Seen& was, const Seen& now, bool ja);

private:
    const AccessItem* find(const std::string& key) const;
    App* app_;
    bool looked_ = false;
    std::uint64_t facts_ = 0;
    std::string json_;
    AccessView view_;
    Seen seen_;
};

}  // namespace tr
