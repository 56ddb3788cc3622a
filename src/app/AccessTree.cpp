/*
 * Builds a tree of labelled items from whatever screen is showing, writes it as JSON for a screen
 * reader, and carries the reader's taps and focus moves back into the game. One Builder makes one
 * look: it gathers the controls a tap can reach, lets the service panels or the front screen claim
 * and rename them and add texts, then sorts what it has and puts a heading on top. AccessWatcher
 * hashes the facts behind the view after a frame and looks again only when the hash differs. The
 * old and new Seen are then compared to get the lines to speak. Taps and focus moves go by item
 * key and work on the view kept from the last look, so afterFrame has to run before them.
 */
#include "app/AccessTree.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/AccessText.h"
#include "app/App.h"
#include "common/DataMng.h"
#include "common/Helpers.h"
#include "common/PrefKeys.h"
#include "game/BoxMng.h"
#include "game/GmMng.h"
#include "platform/Focus.h"
#include "platform/Hasher.h"
#include "platform/Json.h"
#include "platform/Render.h"
#include "platform/Services.h"
#include "platform/Touch.h"
#include "platform/Ui.h"
#include "platform/World.h"
#include "progress/CompMng.h"
#include "progress/ResultMng.h"
#include "progress/SlctMng.h"
#include "progress/SlctStgMng.h"
#include "screens/HowtoMng.h"
#include "screens/LoadMng.h"
#include "screens/SettingMng.h"
#include "service/HVWebViewMng.h"
#include "service/Halvern.h"

namespace tr {

namespace {

using Kind = AccessItem::Kind;

constexpr const char* kNoticeName = "ScreenNotice";  // platform/Notice.cpp's band
constexpr const char* kRingName = "FocusRing";       // platform/Focus.cpp's ring

// The screen an object belongs to: the root of its template (the boot scene's parts are
// the children of its root).
const Object* screenRootOf(const Object& o) {
    // The climb stops one step below the top. For GameScene/A/B, p ends at A and its parent
    // GameScene is returned; for Boot/BootTitle/A, p ends at BootTitle, which is returned itself.
    // An object without a parent is its own screen.
    const Object* p = &o;
    while (p->parent() && p->parent()->parent()) p = p->parent();
    if (!p->parent()) return p;
    return p->parent()->name() == "Boot" ? p : p->parent();
}
const std::string& screenOf(const Object& o) { return screenRootOf(o)->name(); }

// The names from the top object down, joined by slashes. This is the key by which the reader names
// an item in tap and focus, so two siblings need different names to be told apart.
std::string pathOf(const Object& o) {
    std::string s = o.name();
    for (const Object* p = o.parent(); p; p = p->parent()) s = p->name() + "/" + s;
    return s;
}

// In the world y grows upwards from the box's lower edge, so the two opposite corners are
// converted and then sorted with min and abs to get a top-left origin. Without a main camera the
// result is empty, which tapPoint turns down.
Rect worldToScreen(World& w, const Rect& b) {
    Camera* cam = Camera::main();
    if (!cam) return {};
    Vec2 a = cam->worldToScreen(b.x, b.y + b.h, w.screenWidth(), w.screenHeight());
    Vec2 z = cam->worldToScreen(b.x + b.w, b.y, w.screenWidth(), w.screenHeight());
    return {std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y)};
}

// Turns a rect with a negative width or height the right way round: x 100 with width -40 becomes x
// 60 with width 40. The sorting and the hit points count on this.
Rect uiRect(const RectTransform& rt) {
    Rect r = rt.screenRect();
    return {std::min(r.x, r.x + r.w), std::min(r.y, r.y + r.h), std::abs(r.w), std::abs(r.h)};
}

// A cell keeps its square while its stone narrows in a flip (a white cell ends at no width
// at all): its place on the board, whatever its own scale.
Rect cellRect(World& w, const Object& cell) {
    // The collider's size is in the cell's own units, so multiplying by the parent's scale alone
    // gives the square as it is when the cell's scale is 1. A cell without a collider is taken as
    // 0.72 on a side.
    auto* col = cell.getComponent<BoxCollider2D>();
    Vec3 p = cell.worldPosition();
    Vec3 s = cell.parent() ? cell.parent()->worldScale() : Vec3{1, 1, 1};
    Vec2 size = col ? col->size : Vec2{0.72f, 0.72f};
    float bw = size.x * std::abs(s.x), bh = size.y * std::abs(s.y);
    return worldToScreen(w, {p.x - bw / 2, p.y - bh / 2, bw, bh});
}

// Where a sprite is drawn, on the screen.
std::optional<Rect> spriteRect(World& w, const Object* o) {
    // Takes null, so the result of findChild can be passed straight in. The sprite is taken to be
    // centred on the object's position. Callers that need a rect in any case turn the missing
    // value into an empty one.
    if (!o || !o->activeInHierarchy()) return std::nullopt;
    auto* sr = o->getComponent<SpriteRenderer>();
    if (!sr || !sr->sprite) return std::nullopt;
    Vec3 p = o->worldPosition(), s = o->worldScale();
    float bw = sr->sprite->width() * std::abs(s.x), bh = sr->sprite->height() * std::abs(s.y);
    return worldToScreen(w, {p.x - bw / 2, p.y - bh / 2, bw, bh});
}

// An empty first rect is the starting value when boxes are summed in a loop, and it must not pull
// the result towards 0,0. From empty, adding {50,60,10,10} and then {70,60,10,10} gives
// {50,60,30,10}. Only the first argument is tested for this.
Rect unite(const Rect& a, const Rect& b) {
    if (a.w <= 0 && a.h <= 0) return b;
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// The Button is looked for before the Canvas at each step, so a button on the canvas object itself
// still counts, while nothing above the nearest canvas does.
Object* buttonOf(Object* o) {
    for (Object* p = o; p; p = p->parent()) {
        if (p->getComponent<Button>()) return p;
        if (p->getComponent<Canvas>()) return nullptr;
    }
    return nullptr;
}

// A collider must be hit itself, but a hit on the UI may land on a label or picture inside the
// button, so it is traced up to its nearest Button. A button nested in another therefore answers
// only for itself.
bool reaches(const HitResult& hit, const Object* o) {
    Object* got = hit.target.get();
    if (!got) return false;
    if (hit.kind == HitResult::Collider) return got == o;
    return hit.kind == HitResult::Ui && buttonOf(got) == o;
}

// Where a tap reaches the control: its centre or, when another control of its own screen
// lies there (a "tap anywhere to close" under its share button), some other point of it.
// None when another screen covers it.
std::optional<Vec2> tapPoint(World& w, const Object& o, const Rect& r) {
    if (r.w < 1 || r.h < 1) return std::nullopt;
    const float sw = static_cast<float>(w.screenWidth()), sh = static_cast<float>(w.screenHeight());
    auto inside = [&](float x, float y) { return x >= 0 && y >= 0 && x < sw && y < sh; };
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // The centre decides most of it. If nothing answers there, or something of another screen
    // does, the search ends; the other points are tried only when a neighbour on the same screen
    // is in the way or the centre lies off the screen.
    if (inside(cx, cy)) {
        HitResult hit = hitTest(w, cx, cy);
        if (reaches(hit, &o)) return Vec2{cx, cy};
        if (!hit.target || screenRootOf(*hit.target) != screenRootOf(o)) return std::nullopt;
    }
    // The points are the middles of a 5 by 5 grid, at 10, 30, 50, 70 and 90 percent of each side:
    // for x 0 and width 100 they are 10, 30, 50, 70 and 90. The first that reaches the control
    // wins, row by row from the top.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const float x = r.x + r.w * (i + 0.5f) / 5, y = r.y + r.h * (j + 0.5f) / 5;
            if (inside(x, y) && reaches(hitTest(w, x, y), &o)) return Vec2{x, y};
        }
    return std::nullopt;
}

// A control that takes no taps now (a cell, the chosen setting) is still on the screen as
// long as only what lies behind it answers at its centre.
bool uncovered(World& w, const Object& o, const Rect& r) {
    // Anything of the UI at the centre counts as covering. Otherwise a larger or equal z means the
    // thing hit lies behind, so a cell whose collider is off still counts as seen when only the
    // backdrop answers.
    HitResult hit = hitTest(w, r.x + r.w / 2, r.y + r.h / 2);
    Object* got = hit.target.get();
    if (hit.kind == HitResult::Ui) return false;
    return !got || got == &o || got->worldPosition().z >= o.worldPosition().z;
}

// Serves for a single look. A control starts in `controls` and ends either as a child of a group
// or dialog or loose in `items`, and `seen` collects the facts to speak about on the way. describe
// fills the members by position, so their order matters.
struct Builder {
    App& app;
    World& w;
    bool ja;
    std::vector<AccessItem> controls;  // the reachable controls not yet placed in a group
    std::vector<AccessItem> items;
    AccessWatcher::Seen seen;

    // The control for this object, taken out of the loose ones.
    std::optional<AccessItem> take(const Object* o) {
        // Removing the control as it is handed out keeps it from being listed twice, once in its
        // group and once among the loose ones that build appends. Null finds nothing, since the
        // collected controls all hold an object.
        auto it = std::find_if(controls.begin(), controls.end(), [&](const AccessItem& c) { return c.object.get() == o; });
        if (it == controls.end()) return std::nullopt;
        AccessItem c = std::move(*it);
        controls.erase(it);
        return c;
    }

    // An empty label adds no item, so callers need not check theirs. An empty rect is accepted;
    // the item then sorts to the top of the screen.
    void text(std::string label, const Rect& r, std::string key) {
        if (label.empty()) return;
        AccessItem t;
        t.kind = Kind::Text;
        t.label = std::move(label);
        t.rect = r;
        t.key = std::move(key);
        items.push_back(std::move(t));
    }

    // The table's word comes before the button's own text. An empty answer is left for
    // collectControls, which uses it to tell a blocker from a control.
    std::string labelOf(const Object& o) {
        std::string l = access::controlLabel(screenOf(o), o.name(), ja);
        if (!l.empty()) return l;
        // A UI button says what its text says.
        if (auto* t = o.getComponentInChildren<Text>(); t && !t->text.empty()) return t->text;
        return "";
    }

    void collectControls() {
        const float sw = static_cast<float>(w.screenWidth()), sh = static_cast<float>(w.screenHeight());
        w.forEachObject(
            [&](Object& o) {
                // Cells are left to game, which lists all 64 whether or not they take a tap now.
                // The focus ring is no control of its own.
                if (!o.activeInHierarchy() || o.getComponent<BoxMng>() || o.name() == kRingName) return;
                Rect r;
                // An enabled collider decides the rect even if the object has a Button too; with
                // the collider off, the Button is still tried.
                if (auto* col = o.getComponent<BoxCollider2D>(); col && col->enabled) {
                    r = worldToScreen(w, col->worldBox());
                } else if (auto* b = o.getComponent<Button>(); b && b->interactable) {
                    auto* rt = o.getComponent<RectTransform>();
                    Canvas* cv = rt ? rt->canvas() : nullptr;
                    if (!cv || !cv->enabled) return;
                    r = uiRect(*rt);
                } else {
                    return;
                }
                AccessItem c;
                c.kind = Kind::Button;
                c.object = ObjRef(&o);
                c.key = pathOf(o);
                c.rect = r;
                c.label = labelOf(o);
                // A screen-wide collider is a blocker, unless it is a control of its own
                // (a picture closed by a tap anywhere).
                if (c.label.empty() && r.w >= sw * 0.9f && r.h >= sh * 0.6f) return;
                // Tested after the cheaper checks, because one call can make up to 26 hit tests:
                // the centre and the 25 grid points.
                if (!tapPoint(w, o, r)) return;
                // A reachable control that has no words is read by its object name rather than
                // left silent. This must come after the blocker check above, which relies on the
                // label still being empty.
                if (c.label.empty()) c.label = o.name();
                controls.push_back(std::move(c));
            },
            false);
    }

    // Put in front after sortReading has run, so it stays ahead even of a dialog. Its rect is a
    // strip across the top a thirtieth of the screen high, 64 for a height of 1920, and at least
    // 1.
    void heading(std::string label) {
        AccessItem h;
        h.kind = Kind::Heading;
        h.key = "heading";
        h.label = std::move(label);
        h.rect = {0, 0, static_cast<float>(w.screenWidth()), std::max(1.0f, w.screenHeight() / 30.0f)};
        items.insert(items.begin(), std::move(h));
    }

    // --- screens ----------------------------------------------------------------------

    void title(Object&) {
        LoadMng* m = LoadMng::mng.get();
        if (!m || !m->object().activeInHierarchy()) return;
        if (Object* l = m->LoadingTextObj.get(); l && l->activeInHierarchy())
            if (auto* rt = l->getComponent<RectTransform>()) text(access::loadingText(ja), uiRect(*rt), pathOf(*l));
        if (Text* v = m->VersionText.get(); v && v->enabled && v->object().activeInHierarchy())
            if (auto* rt = v->object().getComponent<RectTransform>()) text(v->text, uiRect(*rt), pathOf(v->object()));
    }

    void start(Object&) {
        // A stored 0 reads as pressed and any other value as not pressed. Giving `pressed` a value
        // of 0 or 1 is what makes itemJson write it.
        for (auto& c : controls)
            if (c.object && c.object->name() == "SoundBtn") c.pressed = pref::setBgmFlag.get() == 0 ? 1 : 0;
    }

    void howto(Object& root) {
        // The picture is the root's own sprite. The suffix on the key keeps this text apart from
        // an item that has the root's path as its key.
        if (!root.getComponent<HowtoMng>()) return;
        text(access::howtoText(HowtoMng::pageNo, ja), spriteRect(w, &root).value_or(Rect{}), pathOf(root) + "/text");
    }

    void settings(Object& root) {
        auto* m = root.getComponent<SettingMng>();
        if (!m) return;
        // The two arrays and the group numbers in AccessText run in the same order, so a setting
        // added or moved in one has to be added or moved in the others.
        const std::vector<ObjRef>* groups[] = {&m->LvBtns, &m->SetBtns0, &m->SetBtns1, &m->SetBtns2};
        const IntPref* keys[] = {&pref::setStageLv, &pref::setSaveMode, &pref::setPutMode, &pref::setOpenMode};
        for (int g = 0; g < 4; ++g) {
            AccessItem group;
            group.kind = Kind::Group;
            group.label = access::settingGroup(g, ja);
            group.key = pathOf(root) + "/group" + std::to_string(g);
            // A button's place in its list is the value it stands for: with 2 stored, the third
            // button reads as pressed and the others as not.
            const int stored = keys[g]->get();
            for (size_t i = 0; i < groups[g]->size(); ++i) {
                Object* b = (*groups[g])[i].get();
                if (!b || !b->activeInHierarchy()) continue;
                auto c = take(b);
                if (!c) {
                    // The chosen one takes no taps; it is still there to read.
                    auto* col = b->getComponent<BoxCollider2D>();
                    if (!col) continue;
                    Rect r = worldToScreen(w, col->worldBox());
                    if (!uncovered(w, *b, r)) continue;
                    c = AccessItem{};
                    c->kind = Kind::Button;
                    c->object = ObjRef(b);
                    c->key = pathOf(*b);
                    c->rect = r;
                    c->enabled = false;
                }
                c->label = access::settingChoice(g, static_cast<int>(i), ja);
                c->pressed = static_cast<int>(i) == stored ? 1 : 0;
                group.children.push_back(std::move(*c));
            }
            // A group with none of its options in reach, as under another screen, is left out
            // instead of being read as an empty heading.
            if (group.children.empty()) continue;
            for (auto& c : group.children) group.rect = unite(group.rect, c.rect);
            items.push_back(std::move(group));
        }
    }

    void select(Object& root) {
        for (auto& c : controls) {
            // Controls of another screen can be in the list as well, and these labels apply to
            // this root's only.
            if (!c.object || screenRootOf(*c.object) != &root) continue;
            if (auto* tile = c.object->getComponent<SlctStgMng>())
                c.label = access::stageLabel(tile->No, pref::recOpenCnt(tile->No).get(), ja);
            // The number follows the seven letters of the prefix: "CompBtn3" gives stage 3. When
            // no number can be read from the rest, the label set by collectControls stays.
            const std::string& n = c.object->name();
            if (n.rfind("CompBtn", 0) == 0)
                if (auto no = parseInt(std::string_view(n).substr(7))) c.label = access::stagePictureLabel(*no, ja);
        }
    }

    void game(Object& root) {
        // The give-up question is handled first, because the steps below can return early when the
        // board is covered, and the question must still be read then.
        menuPanel(root);
        GmMng* m = GmMng::mng.get();
        if (!m || &m->object() != &root) return;
        seen.board = true;
        AccessItem grid;
        grid.kind = Kind::Grid;
        grid.label = access::boardLabel(ja);
        grid.key = pathOf(root) + "/board";
        const bool showOpened = pref::setOpenMode.get() == 0;
        const int stage = GmMng::stgNo;
        // Indexed by stone: 0 empty, 1 the player's, 2 the computer's.
        int counts[3] = {};
        bool any = false;
        // Cells run row by row from the top left: cell 19 is row 2, column 3, which is read as d3.
        for (int n = 0; n < 64; ++n) {
            BoxMng* b = m->box(n);
            if (!b) return;  // a broken board says nothing rather than half of itself
            Object& o = b->object();
            AccessItem cell;
            cell.kind = Kind::Cell;
            cell.object = ObjRef(&o);
            cell.key = pathOf(o);
            cell.rect = cellRect(w, o);
            cell.row = n / 8;
            cell.column = n % 8;
            auto* col = o.getComponent<BoxCollider2D>();
            // The collider alone is not enough: a cell is offered only on the player's turn,
            // before a move has been taken and while the game is still on. The same value decides
            // whether its label calls it playable.
            cell.enabled = col && col->enabled && GmMng::turn && !m->moveTaken && !m->gameOver;
            const bool opened = showOpened && stage >= 0 && stage < static_cast<int>(DataMng::openPoint.size()) &&
                                n < static_cast<int>(DataMng::openPoint[stage].size()) && DataMng::openPoint[stage][n] == 1;
            cell.label = access::cellLabel(n, b->Stone, cell.enabled, opened, ja);
            seen.stones[n] = b->Stone;
            if (b->Stone >= 0 && b->Stone <= 2) ++counts[b->Stone];
            // One cell in view is enough to keep the board. The loop still goes through all 64
            // when they are covered, since `seen` needs every stone to find the next move.
            any = any || uncovered(w, o, cell.rect);
            grid.rect = unite(grid.rect, cell.rect);
            grid.children.push_back(std::move(cell));
        }
        // The turn is read from the picture that shows, not from GmMng::turn, so the words match
        // the screen. It keeps its unset value when the indicator is hidden. This and the notice
        // are recorded before the check for a covered board, so changes are spoken even then.
        if (m->TurnObj && m->TurnObj->sprite && m->TurnObj->enabled) {
            for (int i = 0; i < 2; ++i)
                if (m->TurnObj->sprite == m->TurnSprite[i]) seen.turn = i;
        }
        if (Object* info = m->InfoBoard.get(); info && info->activeInHierarchy() && m->InfoText && m->InfoText->sprite)
            for (int i = 0; i < 3; ++i)
                if (m->InfoText->sprite == m->InfoSprite[i]) seen.notice = i;
        // Under the result screen or the give-up question the board is out of reach.
        if (!any) return;
        Rect scores{};
        // The place of the score is the box around the pictures that hold the score objects, hence
        // the parent's sprite.
        for (const ObjRef& s : m->ScrObj)
            if (s && s->parent()) {
                if (auto r = spriteRect(w, s->parent())) scores = unite(scores, *r);
            }
        // The totals come from the stones just counted, so they agree with the cells read in the
        // same look.
        text(access::scoreText(counts[1], counts[2], ja), scores, pathOf(root) + "/score");
        if (seen.turn >= 0 && m->TurnObj)
            text(access::turnText(seen.turn, ja), spriteRect(w, &m->TurnObj->object()).value_or(Rect{}), pathOf(root) + "/turn");
        if (seen.notice >= 0)
            text(access::noticeText(seen.notice, seen.turn != 1, ja), spriteRect(w, m->InfoBoard.get()).value_or(Rect{}),
                 pathOf(root) + "/notice");
        items.push_back(std::move(grid));
    }

    // Yes and No are taken out of the loose controls so that they are read inside the question.
    // When neither can be reached there is no dialog, and the question counts as not being in
    // front.
    void menuPanel(Object& root) {
        Object* panel = root.findChild("InstGmObj");
        if (!panel || !panel->activeInHierarchy()) return;
        AccessItem d;
        d.kind = Kind::Dialog;
        d.key = pathOf(*panel);
        d.label = access::controlLabel("GameScene", "MenuBtn", ja);
        d.description = access::givingUpText(ja);
        d.rect = spriteRect(w, panel->findChild("MenuPanel")).value_or(Rect{});
        for (const char* n : {"Yes", "No"})
            if (auto c = take(panel->findChild(n))) d.children.push_back(std::move(*c));
        if (!d.children.empty()) items.insert(items.begin(), std::move(d));
    }

    void result(Object& root) {
        auto* m = root.getComponent<ResultMng>();
        if (!m) return;
        Rect r = m->Index ? spriteRect(w, &m->Index->object()).value_or(Rect{}) : Rect{};
        // Kept in `seen` as well as in the text: happened speaks these numbers when the result
        // screen first appears.
        seen.result[0] = GmMng::score[0];
        seen.result[1] = GmMng::score[1];
        text(access::resultText(seen.result[0], seen.result[1], ja), r, pathOf(root) + "/result");
    }

    void picture(Object& root) {
        text(access::closeHint(ja), spriteRect(w, root.findChild("CloseHint")).value_or(Rect{}), pathOf(root) + "/hint");
    }

    // The service module: an alert in front, or the web page panel (its title then names
    // the screen).
    bool service(std::string& pageTitle) {
        Halvern* h = Halvern::mng.get();
        if (!h) return false;
        // The three arrays go by the same index, so a new alert needs its place in each of them
        // and a higher loop limit. The first active one in this order wins, and the rest are not
        // looked at.
        const ObjRef* alerts[] = {&h->AlertNetwork, &h->AlertMaintenance, &h->AlertUpdate, &h->AlertNews, &h->AlertAtt};
        using Texts = std::vector<const CompRef<Text>*>;
        const Texts bodies[] = {{&h->NetworkDiscript},
                                {&h->MaintenanceDiscript},
                                {&h->UpdateDiscript},
                                {&h->NewsDiscript},
                                {&h->AttAppName, &h->AttDiscript, &h->AttCaution}};
        const CompRef<Text>* titles[] = {&h->NetworkIndex, &h->MaintenanceIndex, &h->UpdateIndex, &h->NewsIndex, &h->AttIndex};
        for (int i = 0; i < 5; ++i) {
            Object* a = alerts[i]->get();
            if (!a || !a->activeInHierarchy()) continue;
            AccessItem d;
            d.kind = Kind::Dialog;
            d.key = pathOf(*a);
            d.label = *titles[i] ? (*titles[i])->text : "";
            // Hidden and empty texts are skipped, and a line break goes only between two that are
            // used: with the first one hidden, the description starts with the second.
            for (const auto* t : bodies[i])
                if (*t && (*t)->object().activeInHierarchy() && !(*t)->text.empty())
                    d.description += (d.description.empty() ? "" : "\n") + (*t)->text;
            if (auto* rt = a->getComponent<RectTransform>()) d.rect = uiRect(*rt);
            std::vector<AccessItem> mine;
            // Moves the controls that have this alert among their ancestors into the dialog, in
            // the order they were collected. erase hands back the next element, so the iterator
            // moves on by itself only when nothing was taken.
            for (auto it = controls.begin(); it != controls.end();) {
                bool under = false;
                for (const Object* p = it->object.get(); p && !under; p = p->parent()) under = p == a;
                if (under) {
                    mine.push_back(std::move(*it));
                    it = controls.erase(it);
                } else {
                    ++it;
                }
            }
            d.children = std::move(mine);
            items.insert(items.begin(), std::move(d));
            return true;
        }
        HVWebViewMng* v = Halvern::webviewMng.get();
        if (!v || !v->object().activeInHierarchy()) return false;
        std::string title = v->TitleText ? v->TitleText->text : "";
        // The page is a single item with its title and place, without children.
        if (v->WebviewObjRectTransform) {
            AccessItem f;
            f.kind = Kind::Frame;
            f.key = pathOf(v->object()) + "/page";
            f.label = title;
            f.rect = uiRect(*v->WebviewObjRectTransform);
            items.push_back(std::move(f));
        }
        pageTitle = title;
        return true;
    }

    void notice() {
        // Runs for every screen and also over an alert or the web page, as the band does not
        // belong to any of them.
        Object* n = w.findLatest(kNoticeName);
        if (!n) return;
        auto* t = n->getComponentInChildren<Text>();
        if (!t || t->text.empty()) return;
        Rect r{};
        if (auto* rt = t->object().getComponent<RectTransform>()) r = uiRect(*rt);
        text(t->text, r, pathOf(*n));
        // With no band the value stays empty, so the same words are spoken again if the band goes
        // and comes back in a later look.
        seen.notes = t->text;
    }

    // The screen in front: the one whose controls a finger reaches, the latest made first.
    Object* front() {
        // A screen is found only through a control that a tap reaches, so the result is null when
        // there is none. Among several, the highest serial is the latest made.
        Object* best = nullptr;
        for (const auto& c : controls) {
            if (!c.object) continue;
            Object* root = const_cast<Object*>(screenRootOf(*c.object));
            if (root->name() == "Halvern" || root->name() == "BootShell") continue;
            if (!best || root->serial() > best->serial()) best = root;
        }
        return best;
    }

    // The order of the steps matters: the controls are collected first, the service panel or the
    // front screen takes its share, the rest is appended loose, then all is sorted and the heading
    // goes on top.
    void build(AccessView& view) {
        view.language = ja ? "ja" : "en";
        view.width = w.screenWidth();
        view.height = w.screenHeight();
        collectControls();
        std::string pageTitle;
        const bool service = this->service(pageTitle);
        Object* root = front();
        // At this point `items` holds only what the service step added, so a dialog in front means
        // an alert and anything else the web page. Adding other items before this line would break
        // the test.
        std::string screen = service ? (items.empty() || items.front().kind != Kind::Dialog ? "page" : "alert") : "";
        if (!service && root) {
            // Each screen's root by its template's name: the word for it, and what it adds
            // to its controls.
            using Adds = void (Builder::*)(Object&);
            static const struct {
                const char* root;
                const char* screen;
                Adds adds;
            } kScreens[] = {
                {"BootTitle", "title", &Builder::title},       {"StartScene", "start", &Builder::start},
                {"HowtoScene", "howto", &Builder::howto},      {"SettingScene", "settings", &Builder::settings},
                {"SelectScene", "select", &Builder::select},   {"GameScene", "game", &Builder::game},
                {"ResultScene", "result", &Builder::result},   {"CompScene", "picture", &Builder::picture},
            };
            // A root that is not in the table is known by its own name and adds nothing to its
            // controls.
            screen = root->name();
            for (const auto& s : kScreens)
                if (root->name() == s.root) {
                    screen = s.screen;
                    (this->*s.adds)(*root);
                }
        }
        notice();
        for (auto& c : controls) items.push_back(std::move(c));
        controls.clear();
        sortReading();
        // The general heading is the default. Screens with a page, a stage or a title of their own
        // replace it below, and an empty result leaves the heading out.
        std::string h = access::screenHeading(screen, ja);
        if (screen == "page") h = pageTitle;
        if (screen == "howto") h = access::howtoHeading(HowtoMng::pageNo, ja);
        if (screen == "select") h = access::selectHeading(SlctMng::pageNo, ja);
        if (screen == "game") h = access::stageHeading(GmMng::stgNo, ja);
        if (screen == "picture") h = access::completedHeading(CompMng::No, ja);
        if (!h.empty()) heading(h);
        seen.screen = screen;
        view.screen = screen;
        view.items = std::move(items);
        FocusNavigator& f = app.focus();
        // Built the same way as the item keys, so the reader can match it to an item. It is empty
        // while the ring is hidden.
        view.focus = f.visible() && f.focused() ? pathOf(*f.focused()) : "";
    }

    // Rows from the top, each from the left; a dialog first, as it is in front.
    void sortReading() {
        // Only the top level is sorted; the children of a group, grid or dialog keep the order in
        // which they were added.
        auto dialogs = std::stable_partition(items.begin(), items.end(),
                                             [](const AccessItem& a) { return a.kind == Kind::Dialog; });
        std::stable_sort(dialogs, items.end(), [](const AccessItem& a, const AccessItem& b) { return a.rect.y < b.rect.y; });
        for (auto row = dialogs; row != items.end();) {
            // The topmost item sets the row: with y 100 and height 40 the middle is 120, so an
            // item at y 115 joins the row and one at y 120 starts the next.
            const float middle = row->rect.y + row->rect.h / 2;
            auto end = std::find_if(row, items.end(), [&](const AccessItem& a) { return a.rect.y >= middle; });
            // An item without height has its middle at its own y, so the search stops at the item
            // itself. Taking at least one item keeps the loop moving.
            if (end == row) ++end;
            std::stable_sort(row, end, [](const AccessItem& a, const AccessItem& b) { return a.rect.x < b.rect.x; });
            row = end;
        }
    }
};

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Heading: return "heading";
    case Kind::Text: return "text";
    case Kind::Button: return "button";
    case Kind::Grid: return "grid";
    case Kind::Cell: return "cell";
    case Kind::Group: return "group";
    case Kind::Dialog: return "dialog";
    case Kind::Frame: return "frame";
    }
    return "text";
}

Json itemJson(const AccessItem& a) {
    // The rect is rounded to whole pixels, so a shift from 10.2 to 10.4 leaves the text as it was
    // and afterFrame reports no change.
    Json j = {{"k", kindName(a.kind)},
              {"key", a.key},
              {"label", a.label},
              {"r", {std::lround(a.rect.x), std::lround(a.rect.y), std::lround(a.rect.w), std::lround(a.rect.h)}}};
    if (!a.description.empty()) j["desc"] = a.description;
    // The keys from here on are written only where they mean something, so their absence tells the
    // reader that the item has no such state.
    if (a.kind == Kind::Button || a.kind == Kind::Cell) j["on"] = a.enabled;
    if (a.pressed >= 0) j["pressed"] = a.pressed == 1;
    if (a.row >= 0) j["row"] = a.row, j["col"] = a.column;
    if (!a.children.empty()) {
        Json list = Json::array();
        for (const auto& c : a.children) list.push_back(itemJson(c));
        j["items"] = std::move(list);
    }
    return j;
}

AccessView describe(App& app, AccessWatcher::Seen& seen) {
    Builder b{app, app.world(), japanese(), {}, {}, {}};
    AccessView v;
    b.build(v);
    seen = b.seen;
    return v;
}

}  // namespace

AccessView describeScreen(App& app) {
    AccessWatcher::Seen seen;
    return describe(app, seen);
}

// afterFrame compares this text with the last one, so whatever is written here decides what counts
// as a change to the view.
std::string accessJson(const AccessView& view) {
    Json items = Json::array();
    for (const auto& a : view.items) items.push_back(itemJson(a));
    Json j = {{"screen", view.screen},
              {"lang", view.language},
              {"size", {view.width, view.height}},
              {"items", std::move(items)}};
    if (!view.focus.empty()) j["focus"] = view.focus;
    return j.dump();
}

// Stands in for a full look on frames where nothing happened. If build starts to read something
// new, it must be reflected here too, or a change in that alone brings no new look.
std::uint64_t accessFacts(App& app) {
    World& w = app.world();
    Hasher h;
    h.add(w.screenWidth());
    h.add(w.screenHeight());
    h.add(services().device.language);
    // One pass over each object's components: the drawing and layout kinds by their tag,
    // the rest (colliders, buttons, cells) by a cast.
    w.forEachObject(
        [&](Object& o) {
            if (!o.activeInHierarchy()) return;
            // Hidden objects are skipped above, so hiding, showing, adding or removing an object
            // changes the hash through its address.
            h.add(&o);
            RectTransform* rt = nullptr;
            // The layout rect goes in only for objects with a text, a button or an image that
            // takes touches. It is added after the loop because the RectTransform may come before
            // or after those components.
            bool rectCounts = false;
            for (const auto& c : o.components()) {
                switch (c->kind()) {
                case Component::Kind::SpriteRenderer: {
                    auto* s = static_cast<SpriteRenderer*>(c.get());
                    // The sprite's address is enough to notice the turn indicator or the notice
                    // changing its picture.
                    h.add(s->sprite.get());
                    h.add(s->enabled);
                    break;
                }
                case Component::Kind::Canvas: {
                    auto* cv = static_cast<Canvas*>(c.get());
                    h.add(cv->enabled), h.add(cv->sortOrder);
                    break;
                }
                case Component::Kind::RectTransform: rt = static_cast<RectTransform*>(c.get()); break;
                case Component::Kind::Text: {
                    auto* t = static_cast<Text*>(c.get());
                    h.add(t->text), h.add(t->enabled);
                    rectCounts = true;
                    break;
                }
                case Component::Kind::Image: {
                    auto* i = static_cast<Image*>(c.get());
                    if (i->raycastTarget) h.add(i->enabled), rectCounts = true;
                    break;
                }
                default:
                    if (auto* col = dynamic_cast<BoxCollider2D*>(c.get())) {
                        h.add(col->enabled);
                        // A cell's own scale animates in a flip: its place is what counts.
                        if (o.getComponent<BoxMng>())
                            h.add(o.worldPosition());
                        else if (col->enabled)
                            h.add(col->worldBox());
                    } else if (auto* b = dynamic_cast<Button*>(c.get())) {
                        h.add(b->interactable);
                        rectCounts = true;
                    } else if (auto* box = dynamic_cast<BoxMng*>(c.get())) {
                        h.add(box->Stone);
                    }
                    break;
                }
            }
            if (rt && rectCounts) h.add(rt->screenRect());
        },
        false);
    if (GmMng* m = GmMng::mng.get()) h.add(m->moveTaken), h.add(m->gameOver), h.add(GmMng::turn);
    FocusNavigator& f = app.focus();
    h.add(f.visible());
    // The focused object is left out while the ring is hidden, as the view's focus is empty then
    // too.
    h.add(f.visible() ? f.focused() : nullptr);
    h.add(pref::setOpenMode.get());
    return h.h;
}

std::vector<std::string> AccessWatcher::happened(const Seen& was, const Seen& now, bool ja) {
    std::vector<std::string> said;
    if (now.board && was.board) {
        int placed = -1, placedCount = 0, turned = 0, counts[3] = {};
        bool cleared = false;
        for (int n = 0; n < 64; ++n) {
            const int before = was.stones[n], after = now.stones[n];
            if (after >= 0 && after <= 2) ++counts[after];
            // The one cell that went from empty to filled is the move, and its colour tells whose
            // it was. If cell 19 goes from 0 to 1 and cell 27 from 2 to 1, that is the player at
            // d3 with one stone turned. When two cells fill between looks, no move is spoken.
            if (before == 0 && after != 0) placed = n, ++placedCount;
            if (before != 0 && after == 0) cleared = true;
            if (before != 0 && after != 0 && before != after) ++turned;
        }
        // A new game on the same screen (given up and started again) is no move.
        if (placedCount == 1 && !cleared)
            said.push_back(access::moveText(now.stones[placed] == 1, placed, turned, counts[1], counts[2], ja));
    }
    // The notice goes before the turn, and no turn is spoken while one shows. On the first look at
    // a board the notice or turn is spoken even though nothing changed. An unknown turn counts as
    // the player's, as in game.
    if (now.board) {
        // A pass shows with the passing side's turn: the notice says both.
        if (now.notice >= 0 && (now.notice != was.notice || !was.board))
            said.push_back(access::noticeText(now.notice, now.turn != 1, ja));
        else if (now.turn >= 0 && now.notice < 0 && (now.turn != was.turn || !was.board))
            said.push_back(access::turnText(now.turn, ja));
    }
    if (now.screen == "result" && was.screen != "result")
        said.push_back(access::resultText(now.result[0], now.result[1], ja));
    if (!now.notes.empty() && now.notes != was.notes) said.push_back(now.notes);
    return said;
}

// Returns whether the JSON differs from the last one. Lines can be added to `said` even when it
// returns false, so the caller has to look at both.
bool AccessWatcher::afterFrame(std::vector<std::string>& said) {
    const std::uint64_t facts = accessFacts(*app_);
    // The first call has no earlier hash to compare with, so it goes on to a full look whatever
    // the facts are.
    if (looked_ && facts == facts_) return false;
    looked_ = true;
    facts_ = facts;
    Seen now;
    AccessView view = describe(*app_, now);
    const bool ja = view.language == "ja";

    for (std::string& line : happened(seen_, now, ja)) said.push_back(std::move(line));
    // Stored before the JSON is compared, so that an early return below does not make the same
    // event be spoken again at the next look.
    seen_ = now;

    std::string json = accessJson(view);
    // Replaced even when the JSON is the same, since tap uses the object references and the
    // unrounded rects, which may have changed.
    view_ = std::move(view);
    if (json == json_) return false;
    json_ = std::move(json);
    return true;
}

// Looks at the top items and their direct children, and only at those with an object behind them,
// so headings and texts are not found. The pointer leads into view_ and holds until the next look
// replaces it.
const AccessItem* AccessWatcher::find(const std::string& key) const {
    for (const auto& a : view_.items) {
        if (a.key == key && a.object) return &a;
        for (const auto& c : a.children)
            if (c.key == key && c.object) return &c;
    }
    return nullptr;
}

// `enabled` is as it was at the last look, while the object is checked again now, as it may have
// been hidden or removed since.
bool AccessWatcher::tap(const std::string& key, bool keepRing) {
    const AccessItem* a = find(key);
    if (!a || !a->enabled) return false;
    Object* o = a->object.get();
    if (!o || !o->activeInHierarchy()) return false;
    // A cell is tapped at its centre without a hit test. For the others the point is searched
    // again, and the tap fails if something has covered the control in the meantime.
    std::optional<Vec2> at;
    if (a->kind == Kind::Cell)
        at = Vec2{a->rect.x + a->rect.w / 2, a->rect.y + a->rect.h / 2};
    else
        at = tapPoint(app_->world(), *o, a->rect);
    if (!at) return false;
    app_->tapAt(at->x, at->y);
    if (keepRing) app_->focus().showOn(o);
    return true;
}

// Unlike tap, this accepts items that are not enabled, so the ring can rest on a filled cell or on
// the setting already chosen.
bool AccessWatcher::focus(const std::string& key) {
    const AccessItem* a = find(key);
    if (!a) return false;
    app_->focus().showOn(a->object.get());
    return true;
}

}  // namespace tr
