/*
 * Passes a clip's file path and the voice numbers straight to the host, which does the playing; a
 * negative voice is ignored and counts as not playing.
 */
#include "platform/web/WebAudio.h"

#include "platform/web/WebImports.h"

namespace tr {

int WebAudio::play(const AudioClip& clip, float volume, bool loop) {
    return tr_audio_play(clip.file.data(), clip.file.size(), volume, loop ? 1 : 0);
}

void WebAudio::stop(int voice) {
    if (voice >= 0) tr_audio_stop(voice);
}

bool WebAudio::playing(int voice) const { return voice >= 0 && tr_audio_playing(voice) != 0; }

void WebAudio::setVolume(int voice, float volume) {
    if (voice >= 0) tr_audio_volume(voice, volume);
}

}  // namespace tr
