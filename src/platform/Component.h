// Components: behaviour attached to an object, with optional hooks the world calls,
// methods that may be called by name, and routines owned by the component.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "platform/JsonFwd.h"
#include "platform/Object.h"

namespace tr {

class Routine;
class ClassInfo;
class World;

class Component {
public:
    virtual ~Component() = default;

    // The classes every frame's drawing and layout look up carry a tag of their own (their
    // kKind), so finding one on an object needs no dynamic_cast.
    enum class Kind : std::uint8_t { Other, SpriteRenderer, Canvas, CanvasScaler, RectTransform, Image, Text };
    Kind kind() const { return kind_; }

    // Hooks, all optional. See World for when each runs.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnTap() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    // The screen changed size (a browser page resized or turned): lay out again for the
    // new size. Runs only on components that have had their Awake, active or not.
    virtual void OnScreenResize() {}

    Object& object() const { return *object_; }
    World& world() const { return object_->world(); }
    const ClassInfo& classInfo() const { return *info_; }
    template <class T> T* getComponent() const { return object_->getComponent<T>(); }

    // Starts a registered routine of this component by name; it runs at once up to its
    // first wait. Ends when this object is destroyed or deactivated.
    void startRoutine(const std::string& name);
    // Starts a routine made by calling one of this component's coroutine methods.
    void startRoutine(Routine routine, std::string name);
    // Calls a registered method of this component after `seconds`; survives deactivation,
    // ends only with the object.
    void invoke(const std::string& method, double seconds);
    void cancelInvoke();

protected:
    Kind kind_ = Kind::Other;  // set by the constructors of the tagged classes

private:
    friend class Object;
    friend class World;
    friend class Scheduler;
    friend class TemplateLoader;
    Object* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
};

// A weak handle to a component: none once its object is gone.
template <class T>
class CompRef {
public:
    CompRef() = default;
    CompRef(std::nullptr_t) {}
    CompRef(T* c) : obj_(c ? &c->object() : nullptr), ptr_(c) {}  // NOLINT
    T* get() const { return obj_.get() ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    Object* object() const { return obj_.get(); }

private:
    ObjRef obj_;
    T* ptr_ = nullptr;
};

// --- Class registry: factories, fields and methods by name -------------------------

class LoadContext;

class ClassInfo {
public:
    using FieldSetter = std::function<void(Component&, const Json&, LoadContext&, const std::string& path)>;
    struct Method {
        std::function<void(Component&)> noArg;
        std::function<void(Component&, float)> floatArg;
        std::function<void(Component&, const std::string&)> stringArg;
        std::function<Routine(Component&)> routine;
    };

    std::string name;
    std::type_index type = typeid(void);
    // Whether the class overrides Update: only those are visited every frame.
    bool hasUpdate = true;
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, FieldSetter> fields;
    std::map<std::string, Method> methods;

    const Method* method(const std::string& n) const {
        auto it = methods.find(n);
        return it == methods.end() ? nullptr : &it->second;
    }
};

class ClassRegistry {
public:
    static ClassRegistry& instance();
    ClassInfo& add(const std::string& name, std::type_index type);
    const ClassInfo* find(const std::string& name) const;
    const ClassInfo* find(std::type_index type) const;

private:
    std::map<std::string, std::unique_ptr<ClassInfo>> byName_;
    std::map<std::type_index, ClassInfo*> byType_;
};

// --- Object templates that need Component --------------------------------------------

// True when c is a T: by its tag where T has one.
template <class T>
T* componentAs(Component* c) {
    if constexpr (requires { T::kKind; })
        return c->kind() == T::kKind ? static_cast<T*>(c) : nullptr;
    else
        return dynamic_cast<T*>(c);
}

template <class T>
T* Object::getComponent() const {
    for (auto& c : components_)
        if (auto* t = componentAs<T>(c.get())) return t;
    return nullptr;
}

template <class T>
T* Object::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void Object::getComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
        if (auto* t = componentAs<T>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->getComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* Object::addComponent() {
    return static_cast<T*>(addComponentByName(ClassRegistry::instance().find(typeid(T))->name));
}

}  // namespace tr
