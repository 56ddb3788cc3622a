/*
 * Finds sprites, sounds and templates by name under the root folder and keeps each one found in a
 * map, so later calls skip the disk. A failed file lookup is not kept and is tried again next
 * time. Entries added in code go into the same maps and win over files of the same name. Changing
 * the root leaves what the maps already hold.
 */
#include "platform/Assets.h"

#include <cstdio>
#include <cstring>

#include "platform/Paths.h"

#include "platform/Json.h"

namespace tr {

// A PNG has its width and height as big-endian numbers at bytes 16 and 20, so 24 bytes are enough;
// 00 00 01 2C gives 300. The rest of the file is not checked. w and h stay untouched when the file
// is too short or has another signature.
bool readPngSize(const std::string& file, int& w, int& h) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    unsigned char buf[24];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n < 24 || std::memcmp(buf, sig, 8) != 0) return false;
    auto be32 = [&](int at) { return (buf[at] << 24) | (buf[at + 1] << 16) | (buf[at + 2] << 8) | buf[at + 3]; };
    w = be32(16);
    h = be32(20);
    return w > 0 && h > 0;
}

namespace {
// Our templates are 15 levels deep and 40 KB at most; these bounds only keep a broken or
// hostile file from taking the loader's stack or the machine's memory.
constexpr int kMaxTemplateDepth = 256;
constexpr std::size_t kMaxTemplateBytes = 16 * 1024 * 1024;
}  // namespace

void AssetStore::addTemplate(const std::string& name, Json json) {
    // The loader walks a template recursively: a tree deeper than the file reader allows
    // never gets to it.
    if (int depth = jsonDepth(json); depth > kMaxTemplateDepth) {
        // An earlier template of this name goes too, or templateJson() would return it instead of
        // the depth error.
        templates_.erase(name);
        tooDeep_[name] = depth;
        return;
    }
    tooDeep_.erase(name);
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
    // With both files there, the .ogg wins; opening it only shows that it exists.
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

const Json* AssetStore::templateJson(const std::string& name, std::string* error) {
    auto it = templates_.find(name);
    if (it != templates_.end()) return it->second.get();
    // A template refused by addTemplate is reported here, without looking for a file of the same
    // name.
    if (auto deep = tooDeep_.find(name); deep != tooDeep_.end()) {
        if (error)
            *error = "template " + name + ": nested " + std::to_string(deep->second) + " levels deep, more than " +
                     std::to_string(kMaxTemplateDepth);
        return nullptr;
    }
    std::string why;
    auto text = readFile(templateFile(name), &why, kMaxTemplateBytes);
    if (!text) {
        if (error) *error = fileExists(templateFile(name)) ? why : "no template file " + templateFile(name);
        return nullptr;
    }
    JsonLimits limits;
    limits.maxDepth = kMaxTemplateDepth;
    auto parsed = parseJson(*text, &why, limits);
    if (!parsed) {
        if (error) *error = templateFile(name) + ": not valid JSON (" + why + ")";
        return nullptr;
    }
    auto p = std::make_shared<Json>(std::move(*parsed));
    // The map owns the tree: the returned pointer holds until addTemplate replaces or removes this
    // name.
    templates_[name] = p;
    return p.get();
}

// Parses the file on first use, so a broken template counts as missing and a good one is ready for
// the next call.
bool AssetStore::hasTemplate(const std::string& name) { return templateJson(name) != nullptr; }

}  // namespace tr
