// Where the desktop web view's lines may break. Text with spaces breaks at its spaces; text
// of a spaceless script (Japanese, Chinese) breaks between any two of its characters, but
// never before closing punctuation and small kana, nor after an opening bracket.
#pragma once

#include <functional>

namespace tr {

// Cuts UTF-8 `text` into the words and the runs of white space that litehtml lays out one by
// one: a word is a piece no line may break inside.
void splitHtmlWords(const char* text, const std::function<void(const char*)>& onWord,
                    const std::function<void(const char*)>& onSpace);

}  // namespace tr
