/*
 * Converts JSON values into typed field values, checking the shape of a value before taking it. A
 * mismatch goes to ctx.fail() with the path of the value, and the code after such a call relies on
 * it not returning: the readers go straight on to get() or to indexing. Number lists and asset
 * names go through shared helpers, and the functions in detail serve the templates in Reflect.h,
 * which see Json only as a declared type.
 */
#include "platform/Reflect.h"

#include <optional>

#include "platform/Json.h"
#include "platform/Object.h"

namespace tr {

// The JSON number must be written as an integer: 3 is accepted, 3.0 is a load failure.
int FieldTraits<int>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_number_integer()) ctx.fail(path, "expected an integer");
    return j.get<int>();
}
// Whole numbers are accepted too, so 2 reads as 2.0f.
float FieldTraits<float>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_number()) ctx.fail(path, "expected a number");
    return j.get<float>();
}
double FieldTraits<double>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_number()) ctx.fail(path, "expected a number");
    return j.get<double>();
}
bool FieldTraits<bool>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_boolean()) ctx.fail(path, "expected true or false");
    return j.get<bool>();
}
std::string FieldTraits<std::string>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_string()) ctx.fail(path, "expected a string");
    return j.get<std::string>();
}

namespace {
// The length is checked against minN and maxN first, so a caller may index the first minN entries
// freely and must test size() for the optional ones.
std::vector<float> readFloats(const Json& j, LoadContext& ctx, const std::string& path, size_t minN, size_t maxN) {
    if (!j.is_array() || j.size() < minN || j.size() > maxN)
        ctx.fail(path, "expected a list of " + std::to_string(minN) + " to " + std::to_string(maxN) + " numbers");
    std::vector<float> v;
    for (auto& e : j) {
        if (!e.is_number()) ctx.fail(path, "expected numbers");
        v.push_back(e.get<float>());
    }
    return v;
}

// The asset name a field names, or none for a JSON null.
std::optional<std::string> assetName(const Json& j, LoadContext& ctx, const std::string& path, const char* what) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_string()) ctx.fail(path, std::string("expected a ") + what + " name");
    return j.get<std::string>();
}

// The asset a field names, looked up; none for a JSON null, a load failure for a name
// that is not there.
template <class Lookup>
auto loadedAsset(const Json& j, LoadContext& ctx, const std::string& path, const char* what, Lookup lookup)
    -> decltype(lookup(std::string())) {
    auto name = assetName(j, ctx, path, what);
    // The return type is whatever lookup returns, so that type must be constructible from nullptr
    // and testable as a condition.
    if (!name) return nullptr;
    auto asset = lookup(*name);
    if (!asset) ctx.fail(path, std::string("no ") + what + " named " + *name);
    return asset;
}
}  // namespace

Vec2 FieldTraits<Vec2>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    auto v = readFloats(j, ctx, path, 2, 2);
    return {v[0], v[1]};
}
// The third number is optional: [3, 4] reads as (3, 4, 0).
Vec3 FieldTraits<Vec3>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    auto v = readFloats(j, ctx, path, 2, 3);
    return {v[0], v[1], v.size() > 2 ? v[2] : 0.0f};
}
// Alpha is optional and defaults to opaque: [1, 0.5, 0] reads as (1, 0.5, 0, 1). A list in the
// 0..255 style, such as [255, 128, 0], fails the range check below.
Color FieldTraits<Color>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    auto v = readFloats(j, ctx, path, 3, 4);
    for (float f : v)
        if (f < 0 || f > 1) ctx.fail(path, "colour channels are 0..1");
    return {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f};
}
Color32 FieldTraits<Color32>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) ctx.fail(path, "expected [r, g, b, a] with 0..255 channels");
    // Starts at 255 so that a list of three leaves alpha opaque: [255, 128, 0] becomes (255, 128,
    // 0, 255).
    int ch[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < j.size(); ++i) {
        // Checked while still an int, because the later cast to std::uint8_t would turn 256 into
        // 0.
        if (!j[i].is_number_integer() || j[i].get<int>() < 0 || j[i].get<int>() > 255)
            ctx.fail(path, "colour channels are integers 0..255");
        ch[i] = j[i].get<int>();
    }
    return {static_cast<std::uint8_t>(ch[0]), static_cast<std::uint8_t>(ch[1]), static_cast<std::uint8_t>(ch[2]),
            static_cast<std::uint8_t>(ch[3])};
}
ObjRef FieldTraits<ObjRef>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    return ObjRef(detail::readObjectOrNull(j, ctx, path));
}
SpriteRef FieldTraits<SpriteRef>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    return loadedAsset(j, ctx, path, "sprite", [&](const std::string& n) { return ctx.assets().sprite(n); });
}
ClipRef FieldTraits<ClipRef>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    return loadedAsset(j, ctx, path, "sound", [&](const std::string& n) { return ctx.assets().clip(n); });
}
// Unlike sprites and sounds, the field keeps the name and not a looked-up asset. The name is still
// checked here, so a misspelt one fails at load time.
TemplateRef FieldTraits<TemplateRef>::read(const Json& j, LoadContext& ctx, const std::string& path) {
    auto name = assetName(j, ctx, path, "template");
    if (!name) return {};
    if (!ctx.assets().hasTemplate(*name)) ctx.fail(path, "no template named " + *name);
    return TemplateRef{*name};
}

namespace detail {
Object* readObjectOrNull(const Json& j, LoadContext& ctx, const std::string& path) {
    if (j.is_null()) return nullptr;
    return ctx.resolveObject(j, path);
}
void failNoComponent(LoadContext& ctx, const std::string& path, const Object& o) {
    ctx.fail(path, "object " + o.path() + " has no component of the field's type");
}
// A negative exact accepts a list of any length, while 0 demands an empty one. The two cases
// differ only in the check and its message; both return the actual length.
size_t listSize(const Json& j, LoadContext& ctx, const std::string& path, long exact) {
    if (exact < 0) {
        if (!j.is_array()) ctx.fail(path, "expected a list");
    } else if (!j.is_array() || j.size() != static_cast<size_t>(exact)) {
        ctx.fail(path, "expected a list of exactly " + std::to_string(exact));
    }
    return j.size();
}
// Does no bounds check, so i must be below the length that listSize() returned for the same value.
const Json& listItem(const Json& j, size_t i) { return j[i]; }
}  // namespace detail

}  // namespace tr
