// The stage select's buttons: page turns, back, and the completion buttons of the tiles.
#pragma once

#include "platform/Engine.h"

namespace tr {

class SlctMng;

// What a button instantiates or destroys: the back button names the screen's root
// ("@"), a completion button the viewer's template ("scenes/CompScene").
struct InstTarget {
    ObjRef object;
    TemplateRef templ;
};

template <>
struct FieldTraits<InstTarget> {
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

class SlctMenu : public Component {
public:
    CompRef<SlctMng> manage;
    InstTarget InstGmObj;

    void OnTap() override;
};

}  // namespace tr
