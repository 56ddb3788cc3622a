#include "platform/sdl/HtmlLineBreak.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tr {
namespace {

// One code point of UTF-8 at s[i]; i moves past it.
unsigned nextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Japanese and Chinese text has no spaces: a line may break after any of its characters.
bool breaksAnywhere(unsigned cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Characters a Japanese line must not start with: closing brackets and punctuation, small
// kana, the long vowel mark.
bool noLineStart(unsigned cp) {
    static const char32_t list[] = {U'、', U'。', U'，', U'．', U'）', U'」', U'』', U'】', U'〕', U'！', U'？', U'：',
                                    U'；', U'ー', U'ぁ', U'ぃ', U'ぅ', U'ぇ', U'ぉ', U'っ', U'ゃ', U'ゅ', U'ょ', U'ァ',
                                    U'ィ', U'ゥ', U'ェ', U'ォ', U'ッ', U'ャ', U'ュ', U'ョ', U'・', U')', U',', U'.',
                                    U'!', U'?', U':', U';'};
    return std::find(std::begin(list), std::end(list), static_cast<char32_t>(cp)) != std::end(list);
}

// Characters a line must not end with: opening brackets.
bool noLineEnd(unsigned cp) { return cp == U'（' || cp == U'「' || cp == U'『' || cp == U'【' || cp == U'〔' || cp == U'('; }

}  // namespace

void splitHtmlWords(const char* text, const std::function<void(const char*)>& onWord,
                    const std::function<void(const char*)>& onSpace) {
    const std::string s = text;
    std::string word;
    unsigned last = 0;
    auto flush = [&] {
        if (!word.empty()) onWord(word.c_str());
        word.clear();
    };
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const unsigned cp = nextCodePoint(s, i);
        if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r') {
            flush();
            const std::string sp = s.substr(start, i - start);
            onSpace(sp.c_str());
            last = 0;
            continue;
        }
        // A break before a character of a spaceless script, or after one, unless the
        // character may not start a line or the last one may not end it.
        if (!word.empty() && (breaksAnywhere(cp) || breaksAnywhere(last)) && !noLineStart(cp) && !noLineEnd(last))
            flush();
        word += s.substr(start, i - start);
        last = cp;
    }
    flush();
}

}  // namespace tr
