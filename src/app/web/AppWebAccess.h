// Between the browser's App (AppWeb.cpp) and its accessibility exports (AppWebAccess.cpp).
#pragma once

namespace tr {

class App;

// The page's running game, or null before it boots.
App* webApp();
// After each frame: the page's mirror gets what changed.
void accessAfterFrame(App& app);

}  // namespace tr
