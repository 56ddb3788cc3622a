/*
 * Finds sprites, sounds and templates by name under the root folder and keeps what it found in one
 * map per kind, so a second request reads no file. A failed lookup is not stored, so the next
 * request tries the disk again. Sprites and sounds are just located here, while a template is read
 * and parsed whole.
 */
#include "platform/Assets.h"

#include <cstdio>
#include <cstring>

#include "platform/Paths.h"

#include "platform/Json.h"

namespace tr {

bool readPngSize(const std::string& file, int& w, int& h) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    unsigned char buf[24];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The eight signature bytes are followed by a length and a type of four bytes each, which puts
    // the width at 16 and the height at 20; a file under 24 bytes cannot hold both.
    if (n < 24 || std::memcmp(buf, sig, 8) != 0) return false;
    // Big-endian: bytes 0, 0, 1, 0 give 256. A first byte of 128 or more gives a negative number,
    // which the last test refuses.
    auto be32 = [&](int at) { return (buf[at] << 24) | (buf[at + 1] << 16) | (buf[at + 2] << 8) | buf[at + 3]; };
    w = be32(16);
    h = be32(20);
    return w > 0 && h > 0;
}

void AssetStore::addTemplate(const std::string& name, Json json) {
    templates_[name] = std::make_shared<Json>(std::move(json));
}

SpriteRef AssetStore::sprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->file = root_ + "/" + name + ".png";
    if (!readPngSize(s->file, s->pixelWidth, s->pixelHeight)) return nullptr;
    sprites_[name] = s;
    return s;
}

void AssetStore::addSprite(const std::string& name, int w, int h) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->pixelWidth = w;
    s->pixelHeight = h;
    sprites_[name] = s;
}

ClipRef AssetStore::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    // When both files exist, the .ogg is taken.
    for (const char* ext : {".ogg", ".wav"}) {
        std::string file = root_ + "/" + name + ext;
        if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
            std::fclose(f);
            auto c = std::make_shared<AudioClip>();
            c->name = name;
            c->file = file;
            clips_[name] = c;
            return c;
        }
    }
    return nullptr;
}

// The store keeps ownership: the pointer holds until addTemplate replaces that name or the store
// goes. `error` is written only on failure.
const Json* AssetStore::templateJson(const std::string& name, std::string* error) {
    auto it = templates_.find(name);
    if (it != templates_.end()) return it->second.get();
    auto text = readFile(templateFile(name));
    if (!text) {
        if (error) *error = "no template file " + templateFile(name);
        return nullptr;
    }
    auto parsed = parseJson(*text);
    if (!parsed) {
        if (error) *error = templateFile(name) + ": not valid JSON";
        return nullptr;
    }
    auto p = std::make_shared<Json>(std::move(*parsed));
    templates_[name] = p;
    return p.get();
}

bool AssetStore::hasTemplate(const std::string& name) { return templateJson(name) != nullptr; }

}  // namespace tr
