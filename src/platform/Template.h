// Screen templates: JSON object trees instantiated into the world.
//
//   {"name": "GameScene", "active": true, "position": [0, 0, 0], "scale": [1, 1, 1],
//    "components": [{"type": "SpriteRenderer", "sprite": "art/board/board"}, ...],
//    "children": [{...}, {"template": "scenes/Cell", "name": "Box0", "position": [...],
//                         "override": {"BoxMng": {"Stone": 1}}}]}
//
// An override names a component of the nested template's root by its class, or one of an
// object below that root by path and class ("Thumb/SpriteRenderer"); its references are
// read in the including template.
//
// Field values: numbers, strings, booleans, lists, colours [r, g, b, a], positions
// [x, y, z]; "@path" refers to an object of the same instance by its path from the
// instance root ("@" is the root itself), and a component field takes that object's
// component of the field's type; sprites, sounds and templates are asset names.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/JsonFwd.h"

namespace tr {

class World;
class Object;
class Component;
class AssetStore;

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws TemplateError; where the build has no exceptions it logs the reason and aborts.
[[noreturn]] void failTemplate(const std::string& message);

// What a field reader needs while a template is being loaded.
class LoadContext {
public:
    LoadContext(World& world, AssetStore& assets, std::string file, Object* root)
        : world_(world), assets_(assets), file_(std::move(file)), root_(root) {}
    World& world() const { return world_; }
    AssetStore& assets() const { return assets_; }
    const std::string& file() const { return file_; }
    // The object a "@path" names; fails loading when there is none.
    Object* resolveObject(const Json& value, const std::string& jsonPath) const;
    [[noreturn]] void fail(const std::string& jsonPath, const std::string& message) const;

private:
    World& world_;
    AssetStore& assets_;
    std::string file_;
    Object* root_;
};

class TemplateLoader {
public:
    explicit TemplateLoader(World& world) : world_(world) {}
    // Builds a detached tree whose hooks have not run; World::instantiate runs them.
    std::unique_ptr<Object> build(const std::string& templateName);

private:
    struct PendingFields {
        Component* component;
        const Json* fields;
        std::shared_ptr<LoadContext> ctx;
        std::string path;
    };
    std::unique_ptr<Object> buildTemplate(const std::string& name, int depth, std::vector<PendingFields>& pending,
                                          const std::string& fromFile, const std::string& fromPath);
    std::unique_ptr<Object> buildNode(const Json& node, const std::string& file, const std::string& path,
                                      Object* parent, std::shared_ptr<LoadContext>& ctx, int depth,
                                      std::vector<PendingFields>& pending);
    void applyCommon(Object& obj, const Json& node, LoadContext& ctx, const std::string& path);
    World& world_;
};

}  // namespace tr
