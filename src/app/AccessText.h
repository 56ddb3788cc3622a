// The words a screen reader says for the game: the controls' names, the screens' headings,
// the texts the pictures carry, and what happens in a game, in Japanese and in English. The
// pictures themselves are all Japanese; these follow the game's language as the service
// module's alerts do.
#pragma once

#include <string>
#include <string_view>

namespace tr::access {

// A control's name on its screen ("StartScene", "GameScene", ...), or "" when the table has
// none for it.
std::string controlLabel(std::string_view screen, std::string_view name, bool ja);

// A board cell by column and row, a1 at the top left as the keys a-h and 1-8 have it.
std::string cellName(int cell);
// The cell's name and what is on it; `playable` where the hints would show one, `opened`
// where the opened-square tint shows.
std::string cellLabel(int cell, int stone, bool playable, bool opened, bool ja);

std::string screenHeading(std::string_view screen, bool ja);
std::string boardLabel(bool ja);
std::string scoreText(int player, int computer, bool ja);
// The turn indicator: 0 the player's, 1 the computer's.
std::string turnText(int whose, bool ja);
// The notice on the board: 0 pass (with whose turn it is), 1 game over, 2 the final notice.
std::string noticeText(int which, bool playersTurn, bool ja);
// "d3: 3 stones turned", with whose move it was and the score after it.
std::string moveText(bool players, int cell, int turned, int player, int computer, bool ja);
// The result screen's caption and counts.
std::string resultText(int player, int computer, bool ja);

std::string loadingText(bool ja);
// The how-to screen: the heading of page `page` (0..3) and what its picture says.
std::string howtoHeading(int page, bool ja);
std::string howtoText(int page, bool ja);
// The settings screen's four options, 0..3 in the screen's order.
std::string settingGroup(int group, bool ja);
std::string settingChoice(int group, int value, bool ja);
// A stage tile: its number (0..15 shown as 1..16) and how many of its squares are open.
std::string stageLabel(int stage, int opened, bool ja);
std::string stagePictureLabel(int stage, bool ja);
std::string selectHeading(int page, bool ja);
std::string stageHeading(int stage, bool ja);
std::string completedHeading(int stage, bool ja);
std::string closeHint(bool ja);
std::string givingUpText(bool ja);

}  // namespace tr::access
