// The functions the page's JS host gives the wasm module (web/host/host.js, module "tr").
// Strings go as pointer and length into the module's memory, UTF-8; the host copies them.
#pragma once

#include <cstddef>
#include <string_view>

#define TR_IMPORT(name) __attribute__((import_module("tr"), import_name(#name)))

extern "C" {
// Drawing into the page's canvas: one frame between begin and end.
TR_IMPORT(canvas_begin) void tr_canvas_begin(int width, int height, float r, float g, float b);
TR_IMPORT(canvas_end) void tr_canvas_end();
// An image by id; the host loads its file the first time and asks for a redraw when it came.
TR_IMPORT(image_register) void tr_image_register(int id, const char* path, std::size_t len);
TR_IMPORT(draw_image)
void tr_draw_image(int id, float x, float y, float w, float h, int flip, float r, float g, float b, float a);
TR_IMPORT(fill_rect) void tr_fill_rect(float x, float y, float w, float h, float r, float g, float b, float a);
TR_IMPORT(draw_text)
void tr_draw_text(const char* text, std::size_t len, int size, int bold, int alignH, int alignV, float x, float y,
                  float w, float h, float r, float g, float b, float a);
// True once every registered image is loaded or failed (screenshots wait for it).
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
