// Owning handles for SDL objects: each frees its object with the call SDL has for it, so
// nothing is freed by hand. Where one object needs another to be freed (a texture its
// renderer, a renderer its window or surface), the owner releases them in one function,
// dependents first.
#pragma once

#include <memory>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;
struct SDL_Window;
struct _SDL_GameController;
typedef struct _TTF_Font TTF_Font;

namespace tr::sdl {

struct Deleter {
    void operator()(SDL_Surface* p) const;
    void operator()(SDL_Texture* p) const;
    void operator()(SDL_Renderer* p) const;
    void operator()(SDL_Window* p) const;
    void operator()(_SDL_GameController* p) const;
    void operator()(TTF_Font* p) const;
};

using SurfacePtr = std::unique_ptr<SDL_Surface, Deleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, Deleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter>;
using WindowPtr = std::unique_ptr<SDL_Window, Deleter>;
using PadPtr = std::unique_ptr<_SDL_GameController, Deleter>;
// Fonts must go before TTF_Quit; the font library stays up for the whole process.
using FontPtr = std::unique_ptr<TTF_Font, Deleter>;

}  // namespace tr::sdl
