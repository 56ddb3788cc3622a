/*
 * Supplies the Japanese or English words that describe the game's controls, board, moves, settings
 * and stages. Fixed wording sits in constant tables of language pairs, and the functions look it
 * up or join it with numbers; the ja flag chooses the language on each call. Larger texts are
 * built from smaller ones: cellLabel and moveText name squares through cellName, and moveText and
 * resultText end with scoreText. Cells, pages and stages are counted from 0 by callers and from 1
 * in the text. Nothing here holds state, so calls may come in any order.
 */
#include "app/AccessText.h"

#include <array>

namespace tr::access {

namespace {

// One text in both languages. The pointers refer to string literals, and pick copies the chosen
// one into a string.
struct Words {
    const char* ja;
    const char* en;
    std::string pick(bool j) const { return j ? ja : en; }
};

// One row of the lookup in controlLabel. The screen is part of the key because a name can recur
// with another meaning: MenuBtn is "Menu" in GameScene but "To the stages" in ResultScene.
struct Control {
    const char* screen;  // "" for every screen
    const char* name;
    Words words;
};

// What each picture of a control says, or what it does where the picture is a sign.
const Control kControls[] = {
    {"BootTitle", "StartButton", {"スタート", "Start"}},
    {"BootTitle", "PrivacyButton", {"プライバシーポリシー", "Privacy policy"}},
    {"BootTitle", "ContactButton", {"おといあわせ（メール）", "Contact us (mail)"}},
    {"StartScene", "StartBtn", {"ゲームスタート", "Start a game"}},
    {"StartScene", "HowtoBtn", {"あそびかた", "How to play"}},
    {"StartScene", "SettingBtn", {"せってい", "Settings"}},
    {"StartScene", "SoundBtn", {"おと", "Sound"}},
    {"StartScene", "HalvernBtn", {"アプリ（ブラウザでひらく）", "More apps (opens in the browser)"}},
    {"StartScene", "TambleBtn", {"タンブル（ブラウザでひらく）", "Tamble's site (opens in the browser)"}},
    {"HowtoScene", "PrevBtn", {"まえのページ", "Previous page"}},
    {"HowtoScene", "NextBtn", {"つぎのページ", "Next page"}},
    {"SelectScene", "PrevBtn", {"まえのページ", "Previous page"}},
    {"SelectScene", "NextBtn", {"つぎのページ", "Next page"}},
    {"", "BackBtn", {"もどる", "Back"}},
    {"GameScene", "MenuBtn", {"メニュー", "Menu"}},
    {"GameScene", "Yes", {"はい、やめる", "Yes, give up"}},
    {"GameScene", "No", {"いいえ、つづける", "No, play on"}},
    {"ResultScene", "ShareBtn", {"シェアする", "Share"}},
    {"ResultScene", "TopBtn", {"トップへ", "To the top"}},
    {"ResultScene", "HalvernBtn", {"ほかのアプリ（ブラウザでひらく）", "More apps (opens in the browser)"}},
    {"ResultScene", "MenuBtn", {"ステージへ", "To the stages"}},
    {"CompScene", "ShareBtn", {"シェアする", "Share"}},
    {"CompScene", "CompScene", {"とじる", "Close"}},
    {"Halvern", "CloseBtn", {"とじる", "Close"}},
};

// Column letters, indexed by cell % 8.
const char* const kColumns = "abcdefgh";

// Indexed by page, in the same order as kHowtoTexts. A new page needs an entry in both tables,
// wider range checks in howtoHeading and howtoText, and a new total in the heading's "/4" and " of
// 4".
const Words kHowtoHeadings[] = {
    {"ゲームのながれ", "How a game goes"},
    {"いしを ひっくりかえそう", "Turn the stones over"},
    {"えを ひらこう", "Open the picture"},
    {"せってい", "Settings"},
};

// The body of each page, under the heading with the same index. The wording repeats rules and
// option names found elsewhere, so a changed option in kSettingGroups needs a matching change in
// the last entry.
const Words kHowtoTexts[] = {
    {"あなたは しろ、あいては くろ。しろの あなたが さきに おきます。じゅんばんに いしを おいて、"
     "ばんめんが うまるか どちらも おけなく なったら おしまい。いしが おおいほうの かち！"
     "おけるマスが ないときは「パス」。あいての ばんに なります。",
     "You play white, the computer black, and you move first. Take turns placing stones; when the "
     "board is full or neither side can move, the game is over. Whoever has more stones wins! With "
     "no square to play on, you pass and it is the computer's turn."},
    {"くろい いしを、あなたの しろで はさむように おきましょう。はさまれた くろは ぜんぶ "
     "しろに ひっくりかえります。たて・よこ・ななめ、どの むきでも いっぺんに はさめます。"
     "くろを はさめる マスにしか おけません。",
     "Place your white stone so that black stones lie between it and another white one. Every black "
     "stone so caught turns white. Lines up and down, across and diagonal all turn at once. You can "
     "only play where you catch black stones."},
    {"しろに なった マスは ちぢんで したに かくれた えが みえます。ゲームが おわったとき "
     "しろだった マスは、その ステージで ずっと「ひらいた マス」に なります。（ふつうは かったときだけ）"
     "64マス ぜんぶ ひらくと えが かんせい！ステージの「みる」で えを ぜんぶ ながめたり、"
     "シェアしたり できます。",
     "A square that turns white shrinks away and shows the picture beneath. The squares that are "
     "white when a game ends stay opened on that stage for good (after a win, unless the settings "
     "say otherwise). Open all 64 and the picture is complete! The stage's View button then shows "
     "the whole picture, to look at or share."},
    {"あいての つよさを えらびます。つぎの ゲームから かわります。"
     "負けてもマスを開ける：オンなら まけても ひきわけでも しろの マスが ひらきます。"
     "置ける場所を表示：オンなら いしを おける マスに いろが つきます。"
     "開いたマスを表示：オンなら もう ひらいた マスに ばんめんで いろが つきます。",
     "Choose how strong the computer plays; it changes from the next game. Open squares even after "
     "a loss: when on, your white squares open after a loss or a draw too. Show where you can play: "
     "when on, the squares you can play on are coloured. Show opened squares: when on, the squares "
     "already opened are coloured on the board."},
};

// Indexed by group. Group 0 takes its choices from kStrengths and the other three from kOnOff, as
// settingChoice decides.
const Words kSettingGroups[] = {
    {"あいてのつよさ", "Computer's strength"},
    {"負けてもマスを開ける", "Open squares even after a loss"},
    {"置ける場所を表示", "Show where you can play"},
    {"開いたマスを表示", "Show opened squares"},
};

// The position is the setting's value: 0 weak, 1 normal, 2 strong. Reordering the entries would
// mislabel the choices.
const Words kStrengths[] = {{"よわい", "Weak"}, {"ふつう", "Normal"}, {"つよい", "Strong"}};
// Value 0 of the three on/off options is "on".
const Words kOnOff[] = {{"オン", "On"}, {"オフ", "Off"}};

std::string num(int n) { return std::to_string(n); }

}  // namespace

// The first matching row wins, so a row for one screen must stand before a row with the same name
// and an empty screen. BackBtn matches on any screen, while PrevBtn asked for on StartScene finds
// nothing and gives an empty string.
std::string controlLabel(std::string_view screen, std::string_view name, bool ja) {
    for (const auto& c : kControls)
        if (name == c.name && (screen == c.screen || c.screen[0] == '\0')) return c.words.pick(ja);
    return "";
}

std::string cellName(int cell) {
    // The board has 64 squares; any other number has no name, and the check also keeps the index
    // into kColumns from going negative.
    if (cell < 0 || cell > 63) return "";
    // Cells run row by row from a1: cell 19 is column 19 % 8 = 3, "d", and row 19 / 8 + 1 = 3, so
    // "d3". Cell 63 is "h8".
    return std::string(1, kColumns[cell % 8]) + num(cell / 8 + 1);
}

// Stone 1 is the player's white, 2 the computer's black, and any other value reads as empty. The
// opened and playable notes are added independently, in that order: cell 19, empty, playable and
// opened, reads "d3, empty, opened, you can play here".
std::string cellLabel(int cell, int stone, bool playable, bool opened, bool ja) {
    std::string s = cellName(cell) + (ja ? "、" : ", ");
    if (stone == 1)
        s += ja ? "しろ（あなた）" : "white (yours)";
    else if (stone == 2)
        s += ja ? "くろ（あいて）" : "black (the computer's)";
    else
        s += ja ? "あき" : "empty";
    if (opened) s += ja ? "、ひらいた マス" : ", opened";
    if (playable) s += ja ? "、ここに おけます" : ", you can play here";
    return s;
}

// The keys are short words such as "start", not the scene names that controlLabel takes. An
// unknown key gives an empty string.
std::string screenHeading(std::string_view screen, bool ja) {
    if (screen == "title") return ja ? "もりのタンブル タンブルリバーシ" : "Tamble Reversi";
    if (screen == "start") return ja ? "メニュー" : "Main menu";
    if (screen == "settings") return ja ? "せってい" : "Settings";
    if (screen == "result") return ja ? "けっか" : "Result";
    return "";
}

std::string boardLabel(bool ja) { return ja ? "ばんめん" : "Board"; }

// Also the ending of moveText and resultText, so a change of wording here shows in all three.
std::string scoreText(int player, int computer, bool ja) {
    return ja ? "あなた " + num(player) + "、あいて " + num(computer)
              : "You " + num(player) + ", computer " + num(computer);
}

// 0 means the player; any other value is taken as the computer.
std::string turnText(int whose, bool ja) {
    if (whose == 0) return ja ? "あなたの ばんです" : "Your turn";
    return ja ? "あいての ばんです" : "The computer's turn";
}

// playersTurn matters just for notice 0, where it tells whose pass it is. 1 is the end of the
// game, and any other number falls to the result announcement.
std::string noticeText(int which, bool playersTurn, bool ja) {
    switch (which) {
    case 0:
        if (playersTurn) return ja ? "パス！あなたは おける マスが ありません" : "Pass: you have no square to play on";
        return ja ? "パス！あいては おける マスが ありません" : "Pass: the computer has no square to play on";
    case 1: return ja ? "ゲームしゅうりょう" : "Game over";
    default: return ja ? "けっかはっぴょう！" : "The result!";
    }
}

// A first move by the player to d3 that turns one stone, with the score then 4 to 1, reads "You:
// d3, 1 stone turned. You 4, computer 1". The score passed in must already include the move, since
// nothing is added here.
std::string moveText(bool players, int cell, int turned, int player, int computer, bool ja) {
    std::string who = players ? (ja ? "あなた" : "You") : (ja ? "あいて" : "Computer");
    // English needs the singular for exactly 1; 0 takes the plural, and Japanese has one form.
    std::string stones = ja ? num(turned) + "こ ひっくりかえった"
                            : num(turned) + (turned == 1 ? " stone turned" : " stones turned");
    return who + (ja ? "：" : ": ") + cellName(cell) + (ja ? "、" : ", ") + stones + (ja ? "。" : ". ") +
           scoreText(player, computer, ja);
}

// Equal counts are a draw, so 32 to 32 gives "A draw You 32, computer 32".
std::string resultText(int player, int computer, bool ja) {
    std::string caption = player > computer   ? (ja ? "あなたの かち！" : "You won!")
                          : player < computer ? (ja ? "ざんねん…まけ" : "You lost")
                                              : (ja ? "ひきわけ" : "A draw");
    return caption + (ja ? " " : " ") + scoreText(player, computer, ja);
}

std::string loadingText(bool ja) { return ja ? "よみこみちゅう…" : "Loading…"; }

// Page 0 reads "How to play, 1 of 4: How a game goes". A page outside 0 to 3 still gets the plain
// title, whereas howtoText returns an empty string for it.
std::string howtoHeading(int page, bool ja) {
    if (page < 0 || page > 3) return ja ? "あそびかた" : "How to play";
    return (ja ? "あそびかた " : "How to play, ") + num(page + 1) + (ja ? "/4：" : " of 4: ") +
           kHowtoHeadings[page].pick(ja);
}

std::string howtoText(int page, bool ja) {
    if (page < 0 || page > 3) return "";
    return kHowtoTexts[page].pick(ja);
}

std::string settingGroup(int group, bool ja) {
    if (group < 0 || group > 3) return "";
    return kSettingGroups[group].pick(ja);
}

// Strength has three values and the on/off options two, so value 2 has a name in group 0 and gives
// an empty string elsewhere.
std::string settingChoice(int group, int value, bool ja) {
    if (group == 0) return value >= 0 && value < 3 ? kStrengths[value].pick(ja) : "";
    return value >= 0 && value < 2 ? kOnOff[value].pick(ja) : "";
}

// Stage 2 with all squares open reads "Stage 3, 64 of 64 squares opened, complete". The completion
// note depends on the count alone.
std::string stageLabel(int stage, int opened, bool ja) {
    std::string s = ja ? "ステージ " + num(stage + 1) + "、" + num(opened) + "/64 マス ひらいた"
                       : "Stage " + num(stage + 1) + ", " + num(opened) + " of 64 squares opened";
    if (opened >= 64) s += ja ? "、かんせい" : ", complete";
    return s;
}

std::string stagePictureLabel(int stage, bool ja) {
    return ja ? "ステージ " + num(stage + 1) + " の えを みる" : "View the picture of stage " + num(stage + 1);
}

// The total of two pages is part of the wording, so it must be edited by hand if the number of
// pages changes.
std::string selectHeading(int page, bool ja) {
    return ja ? "ステージを えらんでね " + num(page + 1) + "/2" : "Choose a stage, page " + num(page + 1) + " of 2";
}

// The parentheses matter: without them the number would be joined to the English text alone,
// because + binds tighter than the conditional.
std::string stageHeading(int stage, bool ja) { return (ja ? "ステージ " : "Stage ") + num(stage + 1); }

std::string completedHeading(int stage, bool ja) {
    return ja ? "ステージ " + num(stage + 1) + " の え、かんせい！" : "The picture of stage " + num(stage + 1) + ", complete!";
}

std::string closeHint(bool ja) { return ja ? "タップで とじる" : "Tap to close"; }

std::string givingUpText(bool ja) {
    return ja ? "ゲームを やめますか？ この ゲームの きろくは のこりません" : "Give up this game? It will not be recorded.";
}

}  // namespace tr::access
