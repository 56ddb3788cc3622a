// The functions the page's JS host gives the wasm module (module "tr"; web/host/boot.js gathers them).
// Strings go as pointer and length into the module's memory, UTF-8; the host copies them.
#pragma once

#include <cstddef>
#include <string_view>

#define TR_IMPORT(name) __attribute__((import_module("tr"), import_name(#name)))

extern "C" {
// Drawing into the page's canvas, which keeps its pixels between frames: one frame between
// begin and end, in whole pixels; colours and alpha as 0..255.
TR_IMPORT(canvas_begin) void tr_canvas_begin(int width, int height);
TR_IMPORT(canvas_end) void tr_canvas_end();
// Drawing between these two touches only that rectangle.
TR_IMPORT(canvas_clip) void tr_canvas_clip(int x, int y, int w, int h);
TR_IMPORT(canvas_unclip) void tr_canvas_unclip();
// An image by id; the host loads its file the first time and asks for a redraw when it came.
TR_IMPORT(image_register) void tr_image_register(int id, const char* path, std::size_t len);
// Readies the image at w x h pixels with that tint for tr_draw_image; says what it has, and
// in the bits above these, which of its copies it will draw from.
enum { TR_IMAGE_LOADED = 1, TR_IMAGE_OPAQUE = 2, TR_IMAGE_EXACT = 4 /* a copy of that size: drawn 1:1 */ };
TR_IMPORT(image_prepare) int tr_image_prepare(int id, int w, int h, int r, int g, int b);
TR_IMPORT(draw_image) void tr_draw_image(int id, int x, int y, int w, int h, int flip, int r, int g, int b, int a);
TR_IMPORT(fill_rect) void tr_fill_rect(int x, int y, int w, int h, int r, int g, int b, int a);
// Sets a text (wrapped at `wrap` pixels, lines aligned by alignH) as a picture kept by the
// host; box gets its width and height and the margin its glyphs may reach beyond them. 0
// when there is nothing to draw.
TR_IMPORT(text_prepare)
int tr_text_prepare(const char* text, std::size_t len, int size, int bold, int alignH, int wrap, int r, int g, int b,
                    float* box);
// The set text with its margin's top-left corner at x, y.
TR_IMPORT(draw_text) void tr_draw_text(int id, int x, int y, int a);
// True once every registered image is loaded or failed (a new screen waits for it).
TR_IMPORT(images_ready) int tr_images_ready();

// HTTP through fetch; the host answers through tr_web_http_done.
TR_IMPORT(http_start)
void tr_http_start(int id, const char* method, std::size_t methodLen, const char* url, std::size_t urlLen,
                   const char* body, std::size_t bodyLen, double timeoutMs);

// Web Audio.
TR_IMPORT(audio_play) int tr_audio_play(const char* path, std::size_t len, float volume, int loop);
TR_IMPORT(audio_stop) void tr_audio_stop(int voice);
TR_IMPORT(audio_playing) int tr_audio_playing(int voice);
TR_IMPORT(audio_volume) void tr_audio_volume(int voice, float volume);

// Outside the app.
TR_IMPORT(open_url) void tr_open_url(const char* url, std::size_t len);
TR_IMPORT(share)
void tr_share(const char* message, std::size_t messageLen, const char* link, std::size_t linkLen, const char* image,
              std::size_t imageLen);
TR_IMPORT(webview_create) int tr_webview_create();
TR_IMPORT(webview_frame) void tr_webview_frame(int id, int x, int y, int w, int h);
TR_IMPORT(webview_load) void tr_webview_load(int id, const char* url, std::size_t len);
TR_IMPORT(webview_show) void tr_webview_show(int id, int spinner);
TR_IMPORT(webview_hide) void tr_webview_hide(int id);
TR_IMPORT(webview_destroy) void tr_webview_destroy(int id);
// The canvas as it is now, as a PNG file at this path of the host's file system.
TR_IMPORT(screenshot) int tr_screenshot(const char* path, std::size_t len);
// The game quit: the host stops the frames and shows its restart page.
TR_IMPORT(quit) void tr_quit();
}

namespace tr::web {
inline const char* ptr(std::string_view s) { return s.data(); }
}  // namespace tr::web
