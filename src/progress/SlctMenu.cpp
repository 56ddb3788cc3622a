/*
 * Turns a tap on a stage select button into an action picked by the name of the tapped object.
 * Page and back buttons go through the actOnControl table; a name it does not handle is searched
 * for "CompBtn", and what remains of it is read as the stage number. That number reaches the
 * viewer through CompMng::No.
 */
#include "progress/SlctMenu.h"

#include <charconv>

#include "common/Controls.h"
#include "platform/Assets.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Reflect.h"
#include "platform/Template.h"
#include "platform/World.h"
#include "progress/CompMng.h"
#include "progress/SlctMng.h"

namespace tr {

template <>
struct FieldTraits<InstTarget> {
    // One string fills one of two members: a leading "@" resolves to an object, other text goes to
    // the template reader, and null leaves both unset.
    static InstTarget read(const Json& j, LoadContext& ctx, const std::string& path) {
        InstTarget t;
        if (j.is_null()) return t;
        if (!j.is_string()) ctx.fail(path, "expected \"@path\" or a template name");
        const std::string& s = j.get_ref<const std::string&>();
        if (!s.empty() && s[0] == '@')
            t.object = ObjRef(ctx.resolveObject(j, path));
        else
            t.templ = FieldTraits<TemplateRef>::read(j, ctx, path);
        return t;
    }
};

TR_COMPONENT(SlctMenu) {
    c.field("manage", &SlctMenu::manage);
    c.field("InstGmObj", &SlctMenu::InstGmObj);
}

void SlctMenu::OnTap() {
    const std::string& name = object().name();
    if (actOnControl(name, {
            {"PrevBtn", [&] { if (manage) manage->PageCtr("Prev"); }},
            {"NextBtn", [&] { if (manage) manage->PageCtr("Next"); }},
            {"BackBtn", [&] { world().destroy(InstGmObj.object); }},
        }))
        return;
    if (auto at = name.find("CompBtn"); at != std::string::npos) {
        std::string rest = name;
        rest.erase(at, 7);
        int stage = 0;
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), stage);
        // The whole remainder must be a number: "CompBtn12" gives 12, while "CompBtn" or
        // "CompBtn3x" stops here with CompMng::No unchanged.
        if (ec != std::errc() || end != rest.data() + rest.size()) {
            logLine("no stage number in " + name);
            return;
        }
        CompMng::No = stage;
        if (InstGmObj.templ) world().instantiate(InstGmObj.templ.name);
    }
}

}  // namespace tr
