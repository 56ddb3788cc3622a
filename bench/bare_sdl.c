/* The floor for an SDL program: a window of the game's default size, one frame drawn with
 * SDL's software renderer, then asleep until an event. A click fills a 60x60 square under
 * the pointer and presents it, as little as a program can send for a move.
 *
 *     bare_sdl [W H]       logs "first frame shown" on stdout when the first frame is up
 *
 * Build: cc -O2 -o bare_sdl bare_sdl.c $(pkg-config --cflags --libs sdl2)
 */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int w = argc > 2 ? atoi(argv[1]) : 540, h = argc > 2 ? atoi(argv[2]) : 960;
    /* The window surface as X shared memory, as the game's software renderer has it (not a
     * GL texture behind it). */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("bare SDL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : NULL;
    if (!r) {
        fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(r, 30, 90, 60, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    printf("first frame shown\n");
    fflush(stdout);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            SDL_Rect sq = {e.button.x - 30, e.button.y - 30, 60, 60};
            SDL_SetRenderDrawColor(r, 240, 240, 240, 255);
            SDL_RenderFillRect(r, &sq);
            SDL_RenderPresent(r);
        }
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
