// Registering a component class: its factory, the fields templates may set, and the
// methods that may be called by name.
//
//   TR_COMPONENT(BoxMng) {
//       c.field("Stone", &BoxMng::Stone);
//       c.method("InstCheck", &BoxMng::InstCheck);
//       c.routine("Change", &BoxMng::Change);
//   }
#pragma once

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Assets.h"
#include "platform/Component.h"
#include "platform/JsonFwd.h"
#include "platform/Math.h"
#include "platform/Routine.h"
#include "platform/Template.h"

namespace tr {

// How a field of type T is read from a template value. The readers of single values live
// in Reflect.cpp, so registering a class does not compile the JSON library.
template <class T, class Enable = void>
struct FieldTraits;

// Declares a specialisation whose read() is defined in Reflect.cpp. The primary template above has
// no body, so registering a field of a type without a specialisation is a compile error. A new
// single-value type needs a line below and a reader there.
#define TR_FIELD_TRAITS(T)                                                         \
    template <>                                                                    \
    struct FieldTraits<T> {                                                        \
        static T read(const Json& j, LoadContext& ctx, const std::string& path);  \
    }
TR_FIELD_TRAITS(int);
TR_FIELD_TRAITS(float);
TR_FIELD_TRAITS(double);
TR_FIELD_TRAITS(bool);
TR_FIELD_TRAITS(std::string);
TR_FIELD_TRAITS(Vec2);
TR_FIELD_TRAITS(Vec3);
TR_FIELD_TRAITS(Color);
TR_FIELD_TRAITS(Color32);
TR_FIELD_TRAITS(ObjRef);
TR_FIELD_TRAITS(SpriteRef);
TR_FIELD_TRAITS(ClipRef);
TR_FIELD_TRAITS(TemplateRef);
#undef TR_FIELD_TRAITS

namespace detail {
// The object a "@path" value names, or null for a JSON null.
Object* readObjectOrNull(const Json& j, LoadContext& ctx, const std::string& path);
// Being [[noreturn]], it lets callers use the component after their null check without another
// branch.
[[noreturn]] void failNoComponent(LoadContext& ctx, const std::string& path, const Object& o);
// The length of a list value; fails loading when it is no list, or (exact >= 0) not that long.
size_t listSize(const Json& j, LoadContext& ctx, const std::string& path, long exact = -1);
const Json& listItem(const Json& j, size_t i);
}  // namespace detail

// The value names an object, and the component is then looked up on it, so it must already be
// attached when the field is read. A null value gives an empty reference.
template <class T>
struct FieldTraits<CompRef<T>> {
    static CompRef<T> read(const Json& j, LoadContext& ctx, const std::string& path) {
        Object* o = detail::readObjectOrNull(j, ctx, path);
        if (!o) return {};
        T* c = o->getComponent<T>();
        if (!c) detail::failNoComponent(ctx, path, *o);
        return CompRef<T>(c);
    }
};
// Items are read through FieldTraits again, so lists can nest. Each item's index is added to the
// path: the third item of "Stone" reports errors as "Stone/2".
template <class T>
struct FieldTraits<std::vector<T>> {
    static std::vector<T> read(const Json& j, LoadContext& ctx, const std::string& path) {
        size_t n = detail::listSize(j, ctx, path);
        std::vector<T> v;
        v.reserve(n);
        for (size_t i = 0; i < n; ++i)
            v.push_back(FieldTraits<T>::read(detail::listItem(j, i), ctx, path + "/" + std::to_string(i)));
        return v;
    }
};
// The list must have exactly N items; a shorter one is a failure and is not padded. T must be
// default constructible, since the array is made first and then filled.
template <class T, size_t N>
struct FieldTraits<std::array<T, N>> {
    static std::array<T, N> read(const Json& j, LoadContext& ctx, const std::string& path) {
        detail::listSize(j, ctx, path, static_cast<long>(N));
        std::array<T, N> a{};
        for (size_t i = 0; i < N; ++i)
            a[i] = FieldTraits<T>::read(detail::listItem(j, i), ctx, path + "/" + std::to_string(i));
        return a;
    }
};

// Fills a ClassInfo with type-erased functions that take a Component and cast it to C without a
// check, so they may only be called on objects that really are a C. Registering a field name twice
// keeps the later one.
template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class T, class Owner>
    ClassBuilder& field(const std::string& name, T Owner::*member) {
        // Owner is deduced apart from C because a pointer to an inherited member, even when
        // written &Derived::x, has the base class in its type.
        static_assert(std::is_base_of_v<Owner, C>);
        info_.fields[name] = [member](Component& comp, const Json& json, LoadContext& ctx, const std::string& path) {
            static_cast<Owner&>(static_cast<C&>(comp)).*member = FieldTraits<T>::read(json, ctx, path);
        };
        return *this;
    }
    // A field set through a function (for values that need converting).
    template <class T>
    ClassBuilder& setter(const std::string& name, void (C::*fn)(T)) {
        // decay_t strips const and the reference, so a setter taking const std::string& is read as
        // a std::string.
        info_.fields[name] = [fn](Component& comp, const Json& json, LoadContext& ctx, const std::string& path) {
            (static_cast<C&>(comp).*fn)(FieldTraits<std::decay_t<T>>::read(json, ctx, path));
        };
        return *this;
    }
    ClassBuilder& method(const std::string& name, void (C::*fn)()) {
        // Each signature has its own slot, so one name can have a no-argument, a float, a string
        // and a routine form side by side.
        info_.methods[name].noArg = [fn](Component& c) { (static_cast<C&>(c).*fn)(); };
        return *this;
    }
    ClassBuilder& method(const std::string& name, void (C::*fn)(float)) {
        info_.methods[name].floatArg = [fn](Component& c, float v) { (static_cast<C&>(c).*fn)(v); };
        return *this;
    }
    ClassBuilder& method(const std::string& name, void (C::*fn)(const std::string&)) {
        info_.methods[name].stringArg = [fn](Component& c, const std::string& v) { (static_cast<C&>(c).*fn)(v); };
        return *this;
    }
    // Shares the stringArg slot with the overload above; for one name, the later registration
    // wins.
    ClassBuilder& method(const std::string& name, void (C::*fn)(std::string)) {
        info_.methods[name].stringArg = [fn](Component& c, const std::string& v) { (static_cast<C&>(c).*fn)(v); };
        return *this;
    }
    ClassBuilder& routine(const std::string& name, Routine (C::*fn)()) {
        info_.methods[name].routine = [fn](Component& c) { return (static_cast<C&>(c).*fn)(); };
        return *this;
    }
    // Fields and methods of a registered base class.
    template <class Base>
    ClassBuilder& inherit() {
        // Base must be registered before this runs, otherwise nothing is copied. emplace() keeps
        // entries that C already has. If inherit() comes first, a later field() replaces the
        // base's entry, but a later method() changes only its own slot and leaves the base's other
        // forms of that name in place.
        const ClassInfo* b = ClassRegistry::instance().find(typeid(Base));
        if (b) {
            for (auto& [k, v] : b->fields) info_.fields.emplace(k, v);
            for (auto& [k, v] : b->methods) info_.methods.emplace(k, v);
        }
        return *this;
    }

private:
    ClassInfo& info_;
};

template <class C>
struct ClassRegistrar {
    ClassRegistrar(const char* name, void (*reflect)(ClassBuilder<C>&)) {
        ClassInfo& info = ClassRegistry::instance().add(name, typeid(C));
        // C needs a default constructor; the new object is owned through its Component base.
        info.create = [] { return std::unique_ptr<Component>(new C()); };
        // The type of &C::Update names the class that declares it. It is Component's only when no
        // class down to C declares its own, so SpriteRenderer gets false. Update must be
        // accessible here and not overloaded.
        info.hasUpdate = !std::is_same_v<decltype(&C::Update), void (Component::*)()>;
        ClassBuilder<C> b(info);
        reflect(b);
    }
};

}  // namespace tr

// The registrar is a static object, so registration happens during static initialisation. It needs
// the function's address before the body exists, hence the declaration first; the braces after the
// macro become the body, with the builder named c. T is pasted into identifiers, so it must be a
// plain name without "::".
#define TR_COMPONENT(T)                                                              \
    static void tr_reflect_##T(::tr::ClassBuilder<T>& c);                            \
    static ::tr::ClassRegistrar<T> tr_registrar_##T(#T, &tr_reflect_##T);            \
    static void tr_reflect_##T([[maybe_unused]] ::tr::ClassBuilder<T>& c)
