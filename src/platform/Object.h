// Objects of the scene: a name, a parent and children, a transform, an active flag and
// components. Objects are owned by the World (roots) or by their parent; code that keeps
// an object across frames keeps an ObjRef, which reads as none once the object is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace tr {

class Component;
class World;
class Object;

// A weak handle to an object.
class ObjRef {
public:
    ObjRef() = default;
    ObjRef(std::nullptr_t) {}
    ObjRef(Object* o);  // NOLINT: handles are made from objects everywhere
    Object* get() const { return token_.expired() ? nullptr : ptr_; }
    Object* operator->() const { return get(); }
    Object& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjRef& o) const { return get() == o.get(); }
    bool operator==(const Object* o) const { return get() == o; }

private:
    std::weak_ptr<int> token_;
    Object* ptr_ = nullptr;
};

struct Transform {
    Vec3 localPosition;
    Vec3 localScale{1, 1, 1};
};

class Object {
public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    // Path from the root of the hierarchy, "Root/Child/Leaf".
    std::string path() const;

    World& world() const { return *world_; }
    Object* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    Object* root();
    // A descendant by path relative to this object ("A/B"); "" is this object. Inactive ones too.
    Object* findChild(std::string_view path);
    // Re-parents this object (world position is not kept; local values stay).
    void setParent(Object* newParent);

    // Transform. World values follow the parents (no rotation in this engine).
    Transform transform;
    Vec3 worldPosition() const;
    void setWorldPosition(const Vec3& p);
    Vec3 worldScale() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);
    // True from destroy() on; the object takes no taps, updates or routines any more.
    bool destroyPending() const { return destroyPending_; }

    // Components, in their order on the object.
    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const;
    template <class T> T* addComponent();
    Component* addComponentByName(const std::string& className);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Creation order across the world: later objects are "later in the scene".
    std::uint64_t serial() const { return serial_; }

private:
    friend class World;
    friend class Scheduler;
    friend class ObjRef;
    friend class TemplateLoader;
    Component* attach(std::unique_ptr<Component> c);

    World* world_;
    std::string name_;
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool hooksLive_ = false;  // set once the object has been handed to the running world
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::uint64_t serial_ = 0;
};

}  // namespace tr
