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
#include "platform/Json.h"
#include "platform/Math.h"
#include "platform/Routine.h"
#include "platform/Template.h"

namespace tr {

// How a field of type T is read from a template value.
template <class T, class Enable = void>
struct FieldTraits;

template <>
struct FieldTraits<int> {
    static int read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_number_integer()) ctx.fail(path, "expected an integer");
        return j.get<int>();
    }
};
template <>
struct FieldTraits<float> {
    static float read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_number()) ctx.fail(path, "expected a number");
        return j.get<float>();
    }
};
template <>
struct FieldTraits<double> {
    static double read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_number()) ctx.fail(path, "expected a number");
        return j.get<double>();
    }
};
template <>
struct FieldTraits<bool> {
    static bool read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_boolean()) ctx.fail(path, "expected true or false");
        return j.get<bool>();
    }
};
template <>
struct FieldTraits<std::string> {
    static std::string read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_string()) ctx.fail(path, "expected a string");
        return j.get<std::string>();
    }
};

namespace detail {
inline std::vector<float> readFloats(const Json& j, LoadContext& ctx, const std::string& path, size_t minN,
                                     size_t maxN) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN)
        ctx.fail(path, "expected a list of " + std::to_string(minN) + " to " + std::to_string(maxN) + " numbers");
    std::vector<float> v;
    for (auto& e : j) {
        if (!e.is_number()) ctx.fail(path, "expected numbers");
        v.push_back(e.get<float>());
    }
    return v;
}
}  // namespace detail

template <>
struct FieldTraits<Vec2> {
    static Vec2 read(const Json& j, LoadContext& ctx, const std::string& path) {
        auto v = detail::readFloats(j, ctx, path, 2, 2);
        return {v[0], v[1]};
    }
};
template <>
struct FieldTraits<Vec3> {
    static Vec3 read(const Json& j, LoadContext& ctx, const std::string& path) {
        auto v = detail::readFloats(j, ctx, path, 2, 3);
        return {v[0], v[1], v.size() > 2 ? v[2] : 0.0f};
    }
};
template <>
struct FieldTraits<Color> {
    static Color read(const Json& j, LoadContext& ctx, const std::string& path) {
        auto v = detail::readFloats(j, ctx, path, 3, 4);
        for (float f : v)
            if (f < 0 || f > 1) ctx.fail(path, "colour channels are 0..1");
        return {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f};
    }
};
template <>
struct FieldTraits<Color32> {
    static Color32 read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_array() || j.size() < 3 || j.size() > 4) ctx.fail(path, "expected [r, g, b, a] with 0..255 channels");
        int ch[4] = {255, 255, 255, 255};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number_integer() || j[i].get<int>() < 0 || j[i].get<int>() > 255)
                ctx.fail(path, "colour channels are integers 0..255");
            ch[i] = j[i].get<int>();
        }
        return {static_cast<std::uint8_t>(ch[0]), static_cast<std::uint8_t>(ch[1]), static_cast<std::uint8_t>(ch[2]),
                static_cast<std::uint8_t>(ch[3])};
    }
};
template <>
struct FieldTraits<ObjRef> {
    static ObjRef read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (j.is_null()) return {};
        return ObjRef(ctx.resolveObject(j, path));
    }
};
template <class T>
struct FieldTraits<CompRef<T>> {
    static CompRef<T> read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (j.is_null()) return {};
        Object* o = ctx.resolveObject(j, path);
        T* c = o->getComponent<T>();
        if (!c) ctx.fail(path, "object " + o->path() + " has no component of the field's type");
        return CompRef<T>(c);
    }
};
template <>
struct FieldTraits<SpriteRef> {
    static SpriteRef read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (j.is_null()) return nullptr;
        if (!j.is_string()) ctx.fail(path, "expected a sprite name");
        auto s = ctx.assets().sprite(j.get<std::string>());
        if (!s) ctx.fail(path, "no sprite named " + j.get<std::string>());
        return s;
    }
};
template <>
struct FieldTraits<ClipRef> {
    static ClipRef read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (j.is_null()) return nullptr;
        if (!j.is_string()) ctx.fail(path, "expected a sound name");
        auto s = ctx.assets().clip(j.get<std::string>());
        if (!s) ctx.fail(path, "no sound named " + j.get<std::string>());
        return s;
    }
};
template <>
struct FieldTraits<TemplateRef> {
    static TemplateRef read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (j.is_null()) return {};
        if (!j.is_string()) ctx.fail(path, "expected a template name");
        if (!ctx.assets().hasTemplate(j.get<std::string>())) ctx.fail(path, "no template named " + j.get<std::string>());
        return TemplateRef{j.get<std::string>()};
    }
};
template <class T>
struct FieldTraits<std::vector<T>> {
    static std::vector<T> read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_array()) ctx.fail(path, "expected a list");
        std::vector<T> v;
        v.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) v.push_back(FieldTraits<T>::read(j[i], ctx, path + "/" + std::to_string(i)));
        return v;
    }
};
template <class T, size_t N>
struct FieldTraits<std::array<T, N>> {
    static std::array<T, N> read(const Json& j, LoadContext& ctx, const std::string& path) {
        if (!j.is_array() || j.size() != N) ctx.fail(path, "expected a list of exactly " + std::to_string(N));
        std::array<T, N> a{};
        for (size_t i = 0; i < N; ++i) a[i] = FieldTraits<T>::read(j[i], ctx, path + "/" + std::to_string(i));
        return a;
    }
};

template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class T, class Owner>
    ClassBuilder& field(const std::string& name, T Owner::*member) {
        static_assert(std::is_base_of_v<Owner, C>);
        info_.fields[name] = [member](Component& comp, const void* json, LoadContext& ctx, const std::string& path) {
            static_cast<Owner&>(static_cast<C&>(comp)).*member = FieldTraits<T>::read(*static_cast<const Json*>(json), ctx, path);
        };
        return *this;
    }
    // A field set through a function (for values that need converting).
    template <class T>
    ClassBuilder& setter(const std::string& name, void (C::*fn)(T)) {
        info_.fields[name] = [fn](Component& comp, const void* json, LoadContext& ctx, const std::string& path) {
            (static_cast<C&>(comp).*fn)(FieldTraits<std::decay_t<T>>::read(*static_cast<const Json*>(json), ctx, path));
        };
        return *this;
    }
    ClassBuilder& method(const std::string& name, void (C::*fn)()) {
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
        info.create = [] { return std::unique_ptr<Component>(new C()); };
        info.hasUpdate = !std::is_same_v<decltype(&C::Update), void (Component::*)()>;
        ClassBuilder<C> b(info);
        reflect(b);
    }
};

}  // namespace tr

#define TR_COMPONENT(T)                                                              \
    static void tr_reflect_##T(::tr::ClassBuilder<T>& c);                            \
    static ::tr::ClassRegistrar<T> tr_registrar_##T(#T, &tr_reflect_##T);            \
    static void tr_reflect_##T([[maybe_unused]] ::tr::ClassBuilder<T>& c)
