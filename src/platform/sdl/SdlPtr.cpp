/*
 * Picks the SDL or SDL_ttf call that frees an object by its pointer type; unique_ptr does not call
 * its deleter for null, so none is checked.
 */
#include "platform/sdl/SdlPtr.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace tr::sdl {

void Deleter::operator()(SDL_Surface* p) const { SDL_FreeSurface(p); }
void Deleter::operator()(SDL_Texture* p) const { SDL_DestroyTexture(p); }
void Deleter::operator()(SDL_Renderer* p) const { SDL_DestroyRenderer(p); }
void Deleter::operator()(SDL_Window* p) const { SDL_DestroyWindow(p); }
void Deleter::operator()(_SDL_GameController* p) const { SDL_GameControllerClose(p); }
void Deleter::operator()(TTF_Font* p) const { TTF_CloseFont(p); }

}  // namespace tr::sdl
