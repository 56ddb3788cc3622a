/*
 * Builds a detached object tree from template JSON in two passes. The first creates objects and
 * components, recursing through children and nested templates, and queues each component's JSON
 * fields in a pending list shared by the whole build. The second, in build(), writes those fields
 * once every object exists, so a reference can name an object that comes later in the file. A
 * LoadContext, shared by the nodes of one template instance, supplies the root for references and
 * the file name for errors.
 */
#include "platform/Template.h"

#include <cstdlib>

#include "platform/Assets.h"
#include "platform/Component.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/World.h"

namespace tr {

// Does not return in either kind of build, so callers use the checked value right after the call
// without another test.
void failTemplate(const std::string& message) {
#if defined(__cpp_exceptions)
    throw TemplateError(message);
#else
    // Builds without exceptions (the browser's) stop here; a broken template of our own is
    // found by the tests, and the reason is the last log line.
    logLine("broken template: " + message);
    std::abort();
#endif
}

// "@A/B" looks up "A/B" from the root of the context's own instance. The result is not null, since
// a failed lookup ends in fail().
Object* LoadContext::resolveObject(const Json& value, const std::string& jsonPath) const {
    if (!value.is_string() || value.get<std::string>().empty() || value.get<std::string>()[0] != '@')
        fail(jsonPath, "expected an object reference \"@path\"");
    std::string p = value.get<std::string>().substr(1);
    Object* o = root_ ? root_->findChild(p) : nullptr;
    if (!o) fail(jsonPath, "no object \"" + p + "\" in this instance");
    return o;
}

// Messages read file, JSON path, reason; an empty path, meaning the top node, is shown as "/".
void LoadContext::fail(const std::string& jsonPath, const std::string& message) const {
    failTemplate(file_ + ": " + (jsonPath.empty() ? "/" : jsonPath) + ": " + message);
}

namespace {
std::string lastPart(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
}  // namespace

// The queued entries point into the JSON held by the asset store and at components owned by the
// tree, so both must stay in place until the loop ends.
std::unique_ptr<Object> TemplateLoader::build(const std::string& templateName) {
    std::vector<PendingFields> pending;
    auto root = buildTemplate(templateName, 0, pending, "", "");
    // Queue order decides which value wins. A nested template's own fields are queued before the
    // overrides of the node that includes it, so a Stone of 0 in the template and 1 in the
    // override ends as 1.
    for (auto& p : pending) {
        const ClassInfo& info = p.component->classInfo();
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            // "type" chose the class in the first pass and is not a field.
            if (it.key() == "type") continue;
            auto f = info.fields.find(it.key());
            std::string fpath = p.path + "/" + it.key();
            if (f == info.fields.end()) p.ctx->fail(fpath, "component " + info.name + " has no field " + it.key());
            f->second(*p.component, it.value(), *p.ctx, fpath);
        }
    }
    return root;
}

std::unique_ptr<Object> TemplateLoader::buildTemplate(const std::string& name, int depth,
                                                      std::vector<PendingFields>& pending,
                                                      const std::string& fromFile, const std::string& fromPath) {
    AssetStore& assets = world_.assets();
    std::string err;
    const Json* json = assets.templateJson(name, &err);
    if (!json) {
        // fromFile is empty only for the template build() was asked for; a nested one reports the
        // place that includes it.
        if (fromFile.empty()) failTemplate(err);
        failTemplate(fromFile + ": " + fromPath + ": " + err);
    }
    std::string file = assets.templateFile(name);
    // depth grows by one for each nested template, not for children. The outermost is 0, so a
    // template that includes itself is stopped on reaching 17.
    if (depth > 16) failTemplate(file + ": /: templates nest too deep (a template includes itself?)");
    if (!json->is_object()) failTemplate(file + ": /: a template is one JSON object");
    // Starts empty, so each template instance gets a context of its own, made by its top node.
    std::shared_ptr<LoadContext> ctx;
    auto root = buildNode(*json, file, "", nullptr, ctx, depth, pending);
    // "scenes/Cell" without a name becomes "Cell". An including node's own name is applied later
    // and replaces it.
    if (!json->contains("name")) root->name_ = lastPart(name);
    return root;
}

// Changes only what the node states, so a nested template keeps its own name, active flag,
// position and scale where the including node is silent. A stated position replaces the template's
// and is not added to it.
void TemplateLoader::applyCommon(Object& obj, const Json& node, LoadContext& c, const std::string& path) {
    if (auto it = node.find("name"); it != node.end()) obj.name_ = FieldTraits<std::string>::read(*it, c, path + "/name");
    if (auto it = node.find("active"); it != node.end()) obj.activeSelf_ = FieldTraits<bool>::read(*it, c, path + "/active");
    if (auto it = node.find("position"); it != node.end())
        obj.transform.localPosition = FieldTraits<Vec3>::read(*it, c, path + "/position");
    if (auto it = node.find("scale"); it != node.end()) {
        Vec3 s = FieldTraits<Vec3>::read(*it, c, path + "/scale");
        // A scale given as [2, 3] leaves depth unscaled, with z as 1.
        if (it->size() == 2) s.z = 1;
        obj.transform.localScale = s;
    }
}

// Makes one object and everything below it. ctx is passed by reference: the top node of a template
// fills it in, and its children then share it. Component fields are only queued here, so a wrong
// field name is reported after the whole tree is built.
std::unique_ptr<Object> TemplateLoader::buildNode(const Json& node, const std::string& file, const std::string& path,
                                                  Object* parent, std::shared_ptr<LoadContext>& ctx, int depth,
                                                  std::vector<PendingFields>& pending) {
    // A misspelt key stops loading instead of being ignored.
    static const char* kKeys[] = {"name", "active", "position", "scale", "components", "children", "template", "override"};
    if (!node.is_object()) failTemplate(file + ": " + (path.empty() ? "/" : path) + ": expected an object");
    for (auto it = node.begin(); it != node.end(); ++it) {
        bool known = false;
        for (const char* k : kKeys) known = known || it.key() == k;
        if (!known) failTemplate(file + ": " + path + "/" + it.key() + ": unknown key");
    }

    std::unique_ptr<Object> obj;
    if (auto t = node.find("template"); t != node.end()) {
        if (!t->is_string()) failTemplate(file + ": " + path + "/template: expected a template name");
        if (node.contains("components"))
            failTemplate(file + ": " + path + "/components: a nested template takes \"override\", not components");
        obj = buildTemplate(t->get<std::string>(), depth + 1, pending, file, path + "/template");
        // The context needs the root object, so it can be made only after the nested build. That
        // build used a separate context, with its own file and root.
        if (!ctx) ctx = std::make_shared<LoadContext>(world_, world_.assets(), file, obj.get());
        applyCommon(*obj, node, *ctx, path);
        if (auto ov = node.find("override"); ov != node.end()) {
            if (!ov->is_object()) failTemplate(file + ": " + path + "/override: expected an object");
            for (auto it = ov->begin(); it != ov->end(); ++it) {
                // "Class" is a component of the nested root; "Path/Class" one of the object
                // at that path below it (class names hold no slash).
                const std::string& key = it.key();
                const size_t slash = key.rfind('/');
                Object* holder = slash == std::string::npos ? obj.get() : obj->findChild(key.substr(0, slash));
                if (!holder)
                    failTemplate(file + ": " + path + "/override/" + key + ": the nested template has no object " +
                                 key.substr(0, slash));
                const std::string cls = slash == std::string::npos ? key : key.substr(slash + 1);
                Component* target = nullptr;
                // The class name must match exactly, and if the object has several components of
                // that class the first one takes the override.
                for (auto& c : holder->components_)
                    if (c->classInfo().name == cls) {
                        target = c.get();
                        break;
                    }
                if (!target)
                    failTemplate(file + ": " + path + "/override/" + key +
                                 (slash == std::string::npos ? ": the nested template has no such component on its root"
                                                             : ": no such component on that object"));
                if (!it.value().is_object())
                    failTemplate(file + ": " + path + "/override/" + it.key() + ": expected an object");
                // Queued with the including template's context, so an "@path" in an override
                // starts from that template's root and errors name its file.
                pending.push_back({target, &it.value(), ctx, path + "/override/" + it.key()});
            }
        }
    } else {
        if (node.contains("override")) failTemplate(file + ": " + path + "/override: only nested templates take overrides");
        obj = std::make_unique<Object>(world_, "Object");
        if (!ctx) ctx = std::make_shared<LoadContext>(world_, world_.assets(), file, obj.get());
        applyCommon(*obj, node, *ctx, path);
        if (auto comps = node.find("components"); comps != node.end()) {
            if (!comps->is_array()) failTemplate(file + ": " + path + "/components: expected a list");
            for (size_t i = 0; i < comps->size(); ++i) {
                const Json& cj = (*comps)[i];
                std::string cpath = path + "/components/" + std::to_string(i);
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    failTemplate(file + ": " + cpath + ": a component needs a \"type\"");
                const ClassInfo* info = ClassRegistry::instance().find(cj["type"].get<std::string>());
                if (!info)
                    failTemplate(file + ": " + cpath + "/type: no component class " + cj["type"].get<std::string>());
                auto c = info->create();
                c->info_ = info;
                c->object_ = obj.get();
                // Taken before the move. The component stays at this address when components_
                // grows, because the list holds pointers.
                Component* raw = c.get();
                obj->components_.push_back(std::move(c));
                pending.push_back({raw, &cj, ctx, cpath});
            }
        }
    }
    // Set here for both branches, since a nested root was built with no parent.
    obj->parent_ = parent;
    // A node that includes a template may list children too; they are added after the template's
    // own.
    if (auto ch = node.find("children"); ch != node.end()) {
        if (!ch->is_array()) failTemplate(file + ": " + path + "/children: expected a list");
        for (size_t i = 0; i < ch->size(); ++i) {
            auto child = buildNode((*ch)[i], file, path + "/children/" + std::to_string(i), obj.get(), ctx, depth,
                                   pending);
            obj->children_.push_back(std::move(child));
        }
    }
    return obj;
}

}  // namespace tr
