// The help, FAQ and privacy pages a fresh database starts with.
#pragma once

#include <vector>

namespace halvern {

struct SeedPage {
    const char* folder;
    const char* name;
    const char* lang;
    const char* title;
    const char* body;  // HTML fragment placed inside the page frame
};

const std::vector<SeedPage>& seedPages();

}  // namespace halvern
