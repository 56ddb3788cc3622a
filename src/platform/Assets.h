// Assets by name: the name is the path under the asset folder without its extension
// ("art/board/stone_white", "sound/flip", "scenes/GameScene", "resources/0").
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/JsonFwd.h"

namespace tr {

struct Sprite {
    std::string name;
    std::string file;          // full path of the PNG
    int pixelWidth = 0;
    int pixelHeight = 0;
    float pixelsPerUnit = 200;  // art is rasterised at twice the 100-per-unit design frame
    float width() const { return pixelWidth / pixelsPerUnit; }
    float height() const { return pixelHeight / pixelsPerUnit; }
    // The drawing backend keeps its decoded picture here.
    mutable std::shared_ptr<void> backend;
};
using SpriteRef = std::shared_ptr<const Sprite>;

struct AudioClip {
    std::string name;
    std::string file;
    mutable std::shared_ptr<void> backend;
};
using ClipRef = std::shared_ptr<const AudioClip>;

// A template asset (screen template) by name, checked to exist when loaded.
struct TemplateRef {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
};

class AssetStore {
public:
    explicit AssetStore(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }
    void setRoot(std::string r) { root_ = std::move(r); }

    // Null when there is no such asset.
    SpriteRef sprite(const std::string& name);
    // Sprite resources looked up by name at run time live under "resources/".
    SpriteRef resourceSprite(const std::string& name) { return sprite("resources/" + name); }
    ClipRef clip(const std::string& name);
    // The parsed template, or null; `error` tells why.
    const Json* templateJson(const std::string& name, std::string* error = nullptr);
    bool hasTemplate(const std::string& name);
    std::string templateFile(const std::string& name) const { return root_ + "/" + name + ".json"; }
    // Registers an in-memory template (tests). One nested past what a template file may be
    // is kept out: templateJson() then says so.
    void addTemplate(const std::string& name, Json json);
    void addSprite(const std::string& name, int w, int h);
    // Every sprite looked up so far (a drawing backend releases the pictures of those that
    // nothing else holds any more).
    template <class Fn> void forEachSprite(const Fn& fn) const {
        for (const auto& [name, s] : sprites_) fn(s);
    }

private:
    std::string root_;
    std::map<std::string, SpriteRef> sprites_;
    std::map<std::string, ClipRef> clips_;
    std::map<std::string, std::shared_ptr<Json>> templates_;
    std::map<std::string, int> tooDeep_;  // templates refused for their depth, and that depth
};

// Reads width and height from a PNG file's header; false when it isn't a PNG.
bool readPngSize(const std::string& file, int& w, int& h);

}  // namespace tr
