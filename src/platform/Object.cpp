/*
 * Keeps the scene tree: an object owns its children and components, while parent links are plain
 * pointers that setParent keeps in step with ownership. World values and the effective active
 * state are worked out by walking up the parents on each call, so no cached value can go stale.
 * Once hooksLive_ is set, renames, added components and changes of the effective active state are
 * also reported to the World.
 */
#include "platform/Object.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/World.h"

namespace tr {

ObjRef::ObjRef(Object* o) {
    if (o) {
        token_ = o->token_;
        ptr_ = o;
    }
}

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {
    serial_ = world.nextSerial();
}

Object::~Object() {
    token_.reset();  // every ObjRef to this object reads as none from here on
    // Explicit, because the implicit member order would destroy the components before the
    // children.
    children_.clear();
    components_.clear();
}

void Object::setName(std::string name) {
    std::string old = std::move(name_);
    name_ = std::move(name);
    if (hooksLive_) world_->indexName(*this, old);
}

std::string Object::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Object* Object::findChild(std::string_view path) {
    Object* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        // For "A/B" the first round takes "A" and leaves "B"; without a slash the whole rest is
        // taken. Among children of equal name the first wins, with no second try when its subtree
        // lacks the rest.
        std::string_view part = path.substr(0, slash);
        Object* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return cur;
}

void Object::setParent(Object* newParent) {
    if (newParent == parent_) return;
    // Read before the move, as the new ancestors may differ in being active.
    bool was = activeInHierarchy();
    std::unique_ptr<Object> self;
    if (parent_) {
        auto& sib = parent_->children_;
        for (auto it = sib.begin(); it != sib.end(); ++it)
            if (it->get() == this) {
                // Ownership is taken out first; erasing a filled slot would destroy this object.
                self = std::move(*it);
                sib.erase(it);
                break;
            }
    } else {
        self = world_->releaseRoot(this);
    }
    parent_ = newParent;
    if (newParent)
        newParent->children_.push_back(std::move(self));
    else
        world_->adoptRoot(std::move(self));
    if (hooksLive_ && was != activeInHierarchy()) world_->onActiveChanged(*this, was);
}

Vec3 Object::worldScale() const {
    Vec3 s = transform.localScale;
    for (Object* p = parent_; p; p = p->parent_) {
        s.x *= p->transform.localScale.x;
        s.y *= p->transform.localScale.y;
        s.z *= p->transform.localScale.z;
    }
    return s;
}

Vec3 Object::worldPosition() const {
    if (!parent_) return transform.localPosition;
    Vec3 pp = parent_->worldPosition();
    Vec3 ps = parent_->worldScale();
    const Vec3& l = transform.localPosition;
    return {pp.x + l.x * ps.x, pp.y + l.y * ps.y, pp.z + l.z * ps.z};
}

void Object::setWorldPosition(const Vec3& p) {
    if (!parent_) {
        transform.localPosition = p;
        return;
    }
    Vec3 pp = parent_->worldPosition();
    Vec3 ps = parent_->worldScale();
    // A parent scale of 0 gives a local 0 instead of a division by zero. With the parent at 10 and
    // scale 2, a target of 16 gives 3.
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    transform.localPosition = {div(p.x - pp.x, ps.x), div(p.y - pp.y, ps.y), div(p.z - pp.z, ps.z)};
}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->activeSelf_ || o->destroyPending_) return false;
    return true;
}

void Object::setActive(bool active) {
    if (activeSelf_ == active || destroyPending_) return;
    bool was = activeInHierarchy();
    activeSelf_ = active;
    // Under an inactive parent the flag changes but the effective state does not, so nothing is
    // reported.
    if (hooksLive_ && was != activeInHierarchy()) world_->onActiveChanged(*this, was);
}

Component* Object::addComponentByName(const std::string& className) {
    const ClassInfo* info = ClassRegistry::instance().find(className);
    if (!info) {
        std::fprintf(stderr, "no component class named %s\n", className.c_str());
        std::abort();
    }
    auto c = info->create();
    // Set before attach, which may report the component to the world.
    c->info_ = info;
    return attach(std::move(c));
}

Component* Object::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (hooksLive_) world_->onComponentAdded(*raw);
    return raw;
}

}  // namespace tr
