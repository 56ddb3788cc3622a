// Engine semantics the game relies on: hook order, deferred destroy, weak handles,
// routines and delayed calls, tweens, tap routing, template errors, calls by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/Engine.h"
#include "platform/Reflect.h"
#include "platform/Touch.h"
#include "support/TempDir.h"

namespace tr {
namespace {

// Checks the engine's World through small components that write what happens to them into this one
// list, which the tests then compare with an expected order. A test usually builds objects from
// JSON templates or by hand, runs frames on a virtual clock of 1/60 s, and reads the list back, so
// a duration is also a count of frames: 0.5 s is 30 of them. The list is shared by everything
// below and outlives each test. The fixture therefore empties it at the start, and tests empty it
// again after their setup so that setup hooks do not show in the result.
std::vector<std::string> events;

// Each hook appends the tag and its own name, so a single list shows both the order of hooks on
// one object and the order between objects.
class Recorder : public Component {
public:
    // A template fills this before Awake runs, which is why even the Awake entries carry the right
    // tag.
    std::string tag;
    void Awake() override { events.push_back(tag + ":Awake"); }
    void OnEnable() override { events.push_back(tag + ":OnEnable"); }
    void OnDisable() override { events.push_back(tag + ":OnDisable"); }
    void Start() override { events.push_back(tag + ":Start"); }
    void OnDestroy() override { events.push_back(tag + ":OnDestroy"); }
    void OnTap() override { events.push_back(tag + ":OnTap"); }
};
// Registration is what lets a template name the class in "type" and set "tag"; a key that is not
// registered as a field is refused when the template loads.
TR_COMPONENT(Recorder) { c.field("tag", &Recorder::tag); }

// Destroys its own object while its tap handler is still running. That works because destroy only
// marks the object: it and this component stay in place until the end of the frame.
class SelfDestroyer : public Component {
public:
    void OnTap() override {
        events.push_back("tapped");
        world().destroy(&object());
        world().destroy(&object());  // twice is harmless
    }
    // The test expects this entry exactly once, which shows that the second destroy call does not
    // end the object twice.
    void OnDestroy() override { events.push_back("destroyed"); }
};
TR_COMPONENT(SelfDestroyer) {}

// The target for everything that is started by name: routines, delayed calls, tween callbacks,
// messages and button calls. It counts what arrives so that tests can check how often as well as
// whether.
class Timed : public Component {
public:
    int steps = 0;
    int calls = 0;
    std::vector<float> values;
    int completes = 0;
    // Has no end of its own, so it stops only when its object is deactivated or destroyed. The
    // count goes up after each wait: one second of running gives two steps.
    Routine Count() {
        while (true) {
            co_await seconds(0.5);
            ++steps;
        }
    }
    void Ping() { ++calls; }
    void Value(float v) { values.push_back(v); }
    // Records the last value delivered before completion, so the entry shows whether the tween's
    // end value came first. The -1 marks a completion with no update before it.
    void Done() {
        ++completes;
        events.push_back("done after " + std::to_string(values.empty() ? -1.0f : values.back()));
    }
    void Named(const std::string& s) { events.push_back("named " + s); }
};
// These strings are the names that startRoutine, invoke, sendMessage, the tween keys and a
// template's "method" look up. A name used in a test but left out here would be logged as unknown
// and not called.
TR_COMPONENT(Timed) {
    c.routine("Count", &Timed::Count);
    c.method("Ping", &Timed::Ping);
    c.method("Value", &Timed::Value);
    c.method("Done", &Timed::Done);
    c.method("Named", &Timed::Named);
}

// Has one field of each kind that the loader must convert or resolve: an object, a component, a
// sprite, a list of fixed length and a list of any length. The template error cases break them one
// at a time.
class Holder : public Component {
public:
    ObjRef target;
    CompRef<Recorder> rec;
    SpriteRef sprite;
    std::array<int, 2> pair{};
    std::vector<Color32> colors;
};
TR_COMPONENT(Holder) {
    c.field("target", &Holder::target);
    c.field("rec", &Holder::rec);
    c.field("sprite", &Holder::sprite);
    c.field("pair", &Holder::pair);
    c.field("colors", &Holder::colors);
}

struct EngineTest : ::testing::Test {
    World world;
    // The clock moves by 1/60 s for each frame whatever the real time, so waits can be checked to
    // the exact frame. The screen size matters to the tap tests: 1136 pixels over a camera height
    // of 2 x 5.68 units is 100 pixels a unit.
    EngineTest() {
        events.clear();
        world.useVirtualClock(1.0 / 60);
        world.setScreenSize(640, 1136);
    }
    // The text must be valid JSON, as the parse result is dereferenced without a check.
    void addTemplate(const std::string& name, const char* json) { world.assets().addTemplate(name, *parseJson(json)); }
    // Loads the JSON as scenes/Broken and returns the message of the TemplateError, or an empty
    // string if it loaded. As callers search the result for a non-empty text, a template that
    // loads by mistake fails their check. The name is reused for every case, so each call must put
    // its JSON in place of the last.
    std::string loadError(const char* json) {
        addTemplate("scenes/Broken", json);
        try {
            world.instantiate("scenes/Broken");
        } catch (const TemplateError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(EngineTest, HooksRunParentsFirstAndWaitForActivation) {
    // The nested template's own tag is "inner", but the including one overrides it. The expected
    // list holds "nested" from Awake on, so overrides are applied before any hook runs.
    addTemplate("scenes/Inner", R"({"components": [{"type": "Recorder", "tag": "inner"}]})");
    addTemplate("scenes/Outer", R"({
      "components": [{"type": "Recorder", "tag": "root"}],
      "children": [
        {"name": "A", "components": [{"type": "Recorder", "tag": "a"}],
         "children": [{"template": "scenes/Inner", "override": {"Recorder": {"tag": "nested"}}}]},
        {"name": "B", "active": false, "components": [{"type": "Recorder", "tag": "b"}],
         "children": [{"name": "C", "components": [{"type": "Recorder", "tag": "c"}]}]}
      ]})");
    Object* root = world.instantiate("scenes/Outer");
    // The template gives no name, so the root takes the last part of the template's path.
    EXPECT_EQ(root->name(), "Outer");
    // Awake and OnEnable have already run when instantiate returns, as a pair for each object and
    // before its children. B is inactive, and C below it is held back too although it is active
    // itself.
    EXPECT_EQ(events, (std::vector<std::string>{"root:Awake", "root:OnEnable", "a:Awake", "a:OnEnable",
                                                "nested:Awake", "nested:OnEnable"}));
    events.clear();
    world.frame();
    // Start is left to the first frame after activation, in the same parents-first order.
    EXPECT_EQ(events, (std::vector<std::string>{"root:Start", "a:Start", "nested:Start"}));

    events.clear();
    // Hooks of an activation run inside setActive, before any frame; only Start waits for the next
    // one.
    root->findChild("B")->setActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"b:Awake", "b:OnEnable", "c:Awake", "c:OnEnable"}));
    events.clear();
    world.frame();
    EXPECT_EQ(events, (std::vector<std::string>{"b:Start", "c:Start"}));

    // Awake runs once; OnEnable and OnDisable each time.
    events.clear();
    root->findChild("B")->setActive(false);
    root->findChild("B")->setActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"b:OnDisable", "c:OnDisable", "b:OnEnable", "c:OnEnable"}));
}

TEST_F(EngineTest, DestroyIsDeferredAndHandlesGoNone) {
    addTemplate("scenes/Two", R"({"children": [{"name": "X", "components": [{"type": "Recorder", "tag": "x"}]},
                                              {"name": "Y", "active": false, "components": [{"type": "Recorder", "tag": "y"}]}]})");
    Object* root = world.instantiate("scenes/Two");
    ObjRef ref(root->findChild("X"));
    CompRef<Recorder> rec(root->findChild("X")->getComponent<Recorder>());
    events.clear();
    // Destroy deactivates the object at once, so OnDisable runs here and find no longer sees it.
    // The memory stays until the frame ends, which is why root may still be read on the next line
    // but not after world.frame().
    world.destroy(root);
    EXPECT_FALSE(root->activeInHierarchy());
    EXPECT_TRUE(ref);  // still there until the end of the frame
    EXPECT_EQ(world.find("X"), nullptr);
    world.frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(rec);
    // OnDisable at once; OnDestroy only for components whose Awake ran.
    EXPECT_EQ(events, (std::vector<std::string>{"x:OnDisable", "x:OnDestroy"}));
    world.destroy(ref);  // none: nothing happens
    world.frame();
}

TEST_F(EngineTest, RoutineEndsOnDeactivateAndDestroyButDelayedCallSurvivesDeactivation) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    world.frame();
    t->startRoutine("Count");
    t->invoke("Ping", 1.0);
    // Runs 60 frames. The routine's waits end at 0.5 s and 1.0 s, giving two steps, and the
    // delayed call is due at 1.0 s as well.
    world.runFor(1.0);
    EXPECT_EQ(t->steps, 2);
    EXPECT_EQ(t->calls, 1);

    t->invoke("Ping", 0.5);
    obj->setActive(false);
    world.runFor(1.0);
    EXPECT_EQ(t->steps, 2);  // the routine ended with the deactivation
    EXPECT_EQ(t->calls, 2);  // the delayed call did not
    obj->setActive(true);
    world.runFor(1.0);
    EXPECT_EQ(t->steps, 2);  // and does not come back

    t->startRoutine("Count");
    t->invoke("Ping", 0.5);
    // Both a routine and a delayed call are pending here, and the object's end must take the
    // routine along.
    world.destroy(obj);
    world.runFor(1.0);
    // The component went with its object, so t must not be read any more; the check asks the world
    // instead.
    EXPECT_TRUE(world.liveRoutineNames().empty());
}

TEST_F(EngineTest, SecondsWaitIsExactOnTheVirtualClock) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    world.frame();
    double started = world.time();
    t->startRoutine("Count");
    while (t->steps == 0) world.frame();
    // The tolerance is far below one frame, so a wait that ended a single frame late, 1/60 s too
    // long, would fail.
    EXPECT_NEAR(world.time() - started, 0.5, 1e-9);
}

// How long an idle loop may sleep: until the earliest timed wait or delayed call, not at
// all while something moves or waits for the next frame, for ever when nothing is due.
TEST_F(EngineTest, SecondsUntilDueIsTheNextDeadline) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    world.frame();
    EXPECT_TRUE(std::isinf(world.secondsUntilDue())) << "nothing scheduled";
    t->startRoutine("Count");
    EXPECT_NEAR(world.secondsUntilDue(), 0.5, 1e-9);
    // The call is due before the routine's wait at 0.5 s, so the earlier of the two deadlines must
    // be reported.
    t->invoke("Ping", 0.2);
    EXPECT_NEAR(world.secondsUntilDue(), 0.2, 1e-9);
    world.runFor(0.1);
    EXPECT_NEAR(world.secondsUntilDue(), 0.1, 1e-9) << "counted from the world's time";
    world.runFor(0.2);
    EXPECT_EQ(t->calls, 1);
    // 0.3 s have passed since the routine started: its wait of 0.5 s has 0.2 s left, and the call
    // that was due at 0.2 s no longer counts.
    EXPECT_NEAR(world.secondsUntilDue(), 0.2, 1e-9) << "the routine's wait remains";
    valueTo(*obj, {{"from", 0.0}, {"to", 1.0}, {"time", 1.0}, {"onupdate", "Value"}});
    EXPECT_EQ(world.secondsUntilDue(), 0.0) << "a tween runs every frame";
    // Takes the time to 1.4 s, past the tween's end at about 1.3 s. The routine is next due at 1.5
    // s, so the zero expected after queueTap can come only from the queued input.
    world.runFor(1.1);
    world.queueTap(1, 1);
    EXPECT_EQ(world.secondsUntilDue(), 0.0) << "input waits for its frame";
    world.frame();
    world.destroy(obj);
    world.frame();
    EXPECT_TRUE(std::isinf(world.secondsUntilDue())) << "the routine went with its object";
}

TEST_F(EngineTest, TweenDeliversEndValueThenCompletes) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    // The tween runs from 0.5 s to 2.5 s. At 1.5 s it is half way, at 127.5, and one frame changes
    // the value by 255 / 120, about 2.1, so the tolerance of 3 allows for one frame either way.
    valueTo(*obj, {{"from", 255.0}, {"to", 0.0}, {"time", 2.0}, {"delay", 0.5}, {"easeType", "linear"},
                   {"onupdate", "Value"}, {"oncomplete", "Done"}});
    world.runFor(0.45);
    EXPECT_TRUE(t->values.empty());  // still in the delay
    world.runFor(1.05);
    ASSERT_FALSE(t->values.empty());
    EXPECT_NEAR(t->values.back(), 127.5, 3.0);
    world.runFor(1.5);
    // Compared exactly: the last update must deliver the end value itself, not the value of
    // whichever frame came nearest to it.
    EXPECT_EQ(t->values.back(), 0.0f);
    EXPECT_EQ(t->completes, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"done after 0.000000"}));
    EXPECT_EQ(world.tweens().count(), 0u);
}

TEST_F(EngineTest, ScaleAlphaTweensAndTweenGoesWithItsObject) {
    Object* obj = world.createObject("T");
    auto* r = obj->addComponent<SpriteRenderer>();
    r->color.a = 0;
    // Names only x, so y must keep its 1. After 0.25 s of 0.5 s x is at one half, and a frame
    // changes it by 1/30, which is within the tolerance of 0.04.
    scaleTo(*obj, {{"x", 0.0}, {"time", 0.5}, {"easeType", "linear"}});
    fadeTo(*obj, {{"a", 1.0}, {"time", 1.0}, {"easeType", "linear"}});
    world.runFor(0.25);
    EXPECT_NEAR(obj->transform.localScale.x, 0.5f, 0.04f);
    EXPECT_EQ(obj->transform.localScale.y, 1.0f);
    world.runFor(1.0);
    EXPECT_EQ(obj->transform.localScale.x, 0.0f);
    EXPECT_EQ(r->color.a, 1.0f);

    // Has a full second to run and gets only 0.1 s after the destroy, so an empty tween list
    // cannot mean that it simply finished.
    fadeTo(*obj, {{"a", 0.0}, {"time", 1.0}});
    world.destroy(obj);
    world.runFor(0.1);
    EXPECT_EQ(world.tweens().count(), 0u);
}

TEST_F(EngineTest, CallsByName) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    // Must be in place before the calls, so that the log line of the first unknown name is caught.
    LogCapture log;
    world.sendMessage(obj, "Ping");
    world.sendMessage(obj, "Value", 2.5f);
    world.sendMessage(obj, "Named", std::string("x"));
    world.sendMessage(obj, "Missing");
    world.sendMessage(obj, "Missing");
    EXPECT_EQ(t->calls, 1);
    EXPECT_EQ(t->values, std::vector<float>{2.5f});
    EXPECT_EQ(events, std::vector<std::string>{"named x"});
    EXPECT_EQ(log.lines.size(), 1u);  // an unknown name is logged once
}

// Screen 640 x 1136 with an orthographic size of 5.68: 100 pixels a unit, origin at the centre.
struct TapTest : EngineTest {
    Object* root = nullptr;
    void SetUp() override {
        // Far is larger than Near and behind it, so a point 0.8 units from the centre hits Far
        // alone. The button is 300 canvas units above the centre, and as the canvas has the
        // screen's size, that is 300 pixels up, or y 268. The blocker lies in front of the other
        // colliders but starts inactive.
        addTemplate("scenes/Taps", R"({
          "children": [
            {"name": "Cam", "components": [{"type": "Camera", "orthographicSize": 5.68}]},
            {"name": "Far", "position": [0, 0, 1], "components": [{"type": "BoxCollider2D", "size": [2, 2]}, {"type": "Recorder", "tag": "far"}]},
            {"name": "Near", "position": [0, 0, 0], "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Recorder", "tag": "near"}]},
            {"name": "Other", "position": [2, 0, 0], "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Recorder", "tag": "other"}]},
            {"name": "Blocker", "active": false, "position": [0, 0, -1], "components": [{"type": "BoxCollider2D", "size": [100, 100]}, {"type": "Recorder", "tag": "blocker"}]},
            {"name": "UI", "components": [{"type": "Canvas"}, {"type": "CanvasScaler", "referenceResolution": [640, 1136]}, {"type": "RectTransform"}],
             "children": [{"name": "Btn", "components": [
                {"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [200, 100]},
                {"type": "Image"}, {"type": "Button", "target": "@Target", "method": "Named", "argument": "ui"}]}]},
            {"name": "Target", "components": [{"type": "Timed"}]}
          ]})");
        root = world.instantiate("scenes/Taps");
        // Lets every active object have its Start now, so that clearing the list removes all the
        // setup entries before the first tap.
        world.frame();
        events.clear();
    }
    // Input is only queued by the call and is handled by the next frame. With one frame for each
    // tap, the entries come in the order of the taps.
    void tap(float x, float y) {
        world.queueTap(x, y);
        world.frame();
    }
};

TEST_F(TapTest, RoutesUiFirstThenNearestCollider) {
    tap(320, 568);  // both colliders under the point: the nearer one
    tap(320 + 80, 568);  // only the far one is under it
    tap(320, 568 - 300);  // the UI button, over nothing in the world
    // 200 pixels right of the centre is 2 units, the middle of Other. Far reaches only 1 unit to
    // the right and is not involved.
    tap(520, 568);
    EXPECT_EQ(events, (std::vector<std::string>{"near:OnTap", "far:OnTap", "named ui", "other:OnTap"}));
}

TEST_F(TapTest, FullScreenBlockerTakesEveryWorldTap) {
    root->findChild("Blocker")->setActive(true);
    // Gives the blocker its Start before the list is cleared, or that entry would mix with the
    // taps.
    world.frame();
    events.clear();
    tap(320, 568);
    tap(520, 568);
    tap(320, 568 - 300);  // UI still comes first
    EXPECT_EQ(events, (std::vector<std::string>{"blocker:OnTap", "blocker:OnTap", "named ui"}));
}

TEST_F(TapTest, DragFromOneTargetToAnotherDoesNothing) {
    world.queuePress(320, 568);
    world.queueRelease(520, 568);
    world.frame();
    // The second drag starts on the button and ends over Near a frame later, so the pressed target
    // has to be remembered between frames.
    world.queuePress(320, 568 - 300);
    world.frame();
    world.queueRelease(320, 568);
    world.frame();
    EXPECT_TRUE(events.empty());
}

TEST_F(TapTest, DisabledColliderAndInactiveObjectTakeNoTaps) {
    // Only the collider is turned off and the object stays active, so the tap must pass through
    // Near to Far behind it.
    root->findChild("Near")->getComponent<BoxCollider2D>()->enabled = false;
    root->findChild("Other")->setActive(false);
    // Removes the OnDisable entry that deactivating Other has just written.
    events.clear();
    tap(320, 568);
    tap(520, 568);
    EXPECT_EQ(events, (std::vector<std::string>{"far:OnTap"}));
}

TEST_F(TapTest, DestroyFromInsideOwnTap) {
    Object* o = world.createObject("Self");
    // Three units down is 300 pixels below the centre, where the tap lands. No other collider of
    // the scene that is active reaches that point.
    o->transform.localPosition = {0, -3, -2};
    o->addComponent<BoxCollider2D>()->size = {1, 1};
    o->addComponent<SelfDestroyer>();
    // A weak handle is needed to see the object's end, since the plain pointer dangles once the
    // frame is over.
    ObjRef ref(o);
    tap(320, 568 + 300);
    EXPECT_FALSE(ref);
    EXPECT_EQ(events, (std::vector<std::string>{"tapped", "destroyed"}));
}

TEST_F(EngineTest, TemplateErrorsNameFileAndPath) {
    struct Case {
        const char* json;
        // A part of the message: the JSON path of the faulty value followed by the reason. For
        // example, /components/0/colors/0 is the first colour of the first component.
        const char* expect;
    } cases[] = {
        {R"({"components": [{"type": "Holder", "nope": 1}]})", "/components/0/nope: component Holder has no field nope"},
        {R"({"components": [{"type": "Holder", "target": "@Missing"}]})", "/components/0/target: no object \"Missing\""},
        {R"({"components": [{"type": "Holder", "rec": "@"}]})", "/components/0/rec: object Broken has no component"},
        {R"({"components": [{"type": "Holder", "sprite": "art/none"}]})", "/components/0/sprite: no sprite named art/none"},
        {R"({"components": [{"type": "Holder", "pair": [1]}]})", "/components/0/pair: expected a list of exactly 2"},
        {R"({"components": [{"type": "Holder", "colors": [[1, 2, 3, 999]]}]})", "/components/0/colors/0: colour channels"},
        {R"({"children": [{"components": [{"type": "NoSuchThing"}]}]})", "/children/0/components/0/type: no component class NoSuchThing"},
        {R"({"children": [{"template": "scenes/Absent"}]})", "/children/0/template: no template file"},
        {R"({"colour": 1})", "/colour: unknown key"},
    };
    for (auto& c : cases) {
        std::string err = loadError(c.json);
        EXPECT_NE(err.find("scenes/Broken.json: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << c.json << " gave " << err;
    }
    // Some cases fail only after objects could have been made, such as an unknown component on a
    // child, so the loader has to take back what it had built.
    EXPECT_TRUE(world.roots().empty());  // nothing half-built was left behind
}

// A template 100,000 objects deep used to overflow the stack while it was copied in; the
// loader walks templates recursively, so one past the file reader's depth is refused.
TEST_F(EngineTest, TemplatesTooDeepToWalkAreRefusedWithTheirDepth) {
    Json deep = Json::object();
    Json* at = &deep;
    // Goes down iteratively: each turn gives the current object a list with one empty object and
    // moves `at` to that object. A turn adds two levels, the list and the object, so 100,000 turns
    // make 200,001 with the outermost one.
    for (int i = 0; i < 100000; ++i) at = &((*at)["children"] = Json::array({Json::object()}))[0];
    world.assets().addTemplate("scenes/Deep", std::move(deep));
    try {
        world.instantiate("scenes/Deep");
        // Reached only if instantiate returned without an error.
        FAIL() << "a 200,001-level template loaded";
    } catch (const TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("template scenes/Deep: nested 200001 levels deep, more than 256"),
                  std::string::npos) << e.what();
    }
    EXPECT_TRUE(world.roots().empty());

    test::TempDir dir("tr-deep-template-");
    std::filesystem::create_directories(dir.str() + "/scenes");
    // The brackets balance, so depth is the one reason to refuse this file. Here the file reader
    // gives the refusal, as a null result with the reason in `why`, and not as an exception.
    std::ofstream(dir.str() + "/scenes/Deep.json") << std::string(60000, '[') << std::string(60000, ']');
    AssetStore files(dir.str());
    std::string why;
    EXPECT_EQ(files.templateJson("scenes/Deep", &why), nullptr);
    EXPECT_NE(why.find("scenes/Deep.json: not valid JSON (nested deeper than 256 levels)"), std::string::npos) << why;
}

// Overrides reach the nested root's components by class and those below it by path and
// class; their references are read in the including template.
TEST_F(EngineTest, NestedOverridesReachObjectsBelowTheNestedRoot) {
    addTemplate("scenes/Tile", R"({"components": [{"type": "Recorder", "tag": "tile"}],
        "children": [{"name": "Deep", "children": [{"name": "Leaf", "components": [{"type": "Recorder", "tag": "leaf"},
                                                                                {"type": "Holder"}]}]}]})");
    // The last part of an override key is the component class and the parts before it are the path
    // from the nested root. Mark exists only in Page, so "@Mark" can resolve only if it is looked
    // up in the including template.
    addTemplate("scenes/Page", R"({"name": "Page", "children": [
        {"name": "Mark"},
        {"template": "scenes/Tile", "name": "T3", "override": {"Recorder": {"tag": "t3"},
            "Deep/Leaf/Recorder": {"tag": "leaf3"}, "Deep/Leaf/Holder": {"target": "@Mark"}}},
        {"template": "scenes/Tile", "name": "T4"}]})");
    Object* page = world.instantiate("scenes/Page");
    auto tag = [&](const char* path) { return page->findChild(path)->getComponent<Recorder>()->tag; };
    EXPECT_EQ(tag("T3"), "t3");
    EXPECT_EQ(tag("T3/Deep/Leaf"), "leaf3");
    EXPECT_EQ(page->findChild("T3/Deep/Leaf")->getComponent<Holder>()->target.get(), page->findChild("Mark"));
    // T4 comes from the same template without overrides and must show its original tags, so the
    // values given to T3 may not leak into the stored template.
    EXPECT_EQ(tag("T4"), "tile");
    EXPECT_EQ(tag("T4/Deep/Leaf"), "leaf");

    // Three ways for an override to miss: the path leads to no object, the object lacks that
    // component, or the component lacks that field.
    const std::pair<const char*, const char*> broken[] = {
        {R"({"children": [{"template": "scenes/Tile", "override": {"Deep/Nope/Recorder": {}}}]})",
         "/children/0/override/Deep/Nope/Recorder: the nested template has no object Deep/Nope"},
        {R"({"children": [{"template": "scenes/Tile", "override": {"Deep/Recorder": {}}}]})",
         "/children/0/override/Deep/Recorder: no such component on that object"},
        {R"({"children": [{"template": "scenes/Tile", "override": {"Deep/Leaf/Recorder": {"nope": 1}}}]})",
         "component Recorder has no field nope"},
    };
    for (auto& [json, expect] : broken) {
        std::string err = loadError(json);
        EXPECT_NE(err.find(expect), std::string::npos) << json << " gave " << err;
    }
}

TEST_F(EngineTest, ReferencesResolveInsideTheInstance) {
    // Paths after the "@" start at the template's root, so "@A/B" is the child B of A. The colour
    // has channels from 0 to 255, and 128 becomes 128 / 255 as a float.
    addTemplate("scenes/Refs", R"({"components": [{"type": "Holder", "target": "@A/B", "rec": "@A", "pair": [3, 4],
                                   "colors": [[255, 0, 0, 128]]}],
                                   "children": [{"name": "A", "components": [{"type": "Recorder"}],
                                                 "children": [{"name": "B"}]}]})");
    Object* a = world.instantiate("scenes/Refs");
    Object* b = world.instantiate("scenes/Refs");
    auto* ha = a->getComponent<Holder>();
    auto* hb = b->getComponent<Holder>();
    EXPECT_EQ(ha->target.get(), a->findChild("A/B"));
    EXPECT_EQ(hb->target.get(), b->findChild("A/B"));  // each copy refers into itself
    EXPECT_EQ(ha->rec.get(), a->findChild("A")->getComponent<Recorder>());
    EXPECT_EQ(ha->pair, (std::array<int, 2>{3, 4}));
    EXPECT_EQ(ha->colors[0].toColor().a, 128 / 255.0f);
    // Both instances hold an A/B. find returns the one from the first instance and findLatest the
    // one made last.
    EXPECT_EQ(world.find("A/B"), a->findChild("A/B"));
    EXPECT_EQ(world.findLatest("A/B"), b->findChild("A/B"));
}


// --- the frame and its edges -------------------------------------------------------

// Writes what happens in each step of a frame into `events`.
class FrameProbe : public Component {
public:
    std::string tag;
    void Start() override { events.push_back(tag + ":Start"); }
    void Update() override {
        // Schedules its work in the first Update only, otherwise each frame would add another set.
        // A delayed call of 0 s still waits for the next frame: the test expects "p:invoke" after
        // the first flush.
        if (!updated_) {
            updated_ = true;
            events.push_back(tag + ":Update");
            startRoutine(Waits(), "Waits");
            invoke("Called", 0.0);
            // Due in the next frame, as the routine and the delayed call are.
            valueTo(object(), {{"from", 0.0}, {"to", 1.0}, {"time", 0.0}, {"delay", 1.5 / 60}, {"onupdate", "Tweened"}});
        }
    }
    void OnTap() override { events.push_back(tag + ":OnTap"); }
    void OnDestroy() override { events.push_back(tag + ":OnDestroy"); }
    // Passes through two points of the same frame, the routine step and the end-of-frame wait. The
    // destroy it asks for there is still carried out in that frame, before the flush hook.
    Routine Waits() {
        co_await nextFrame();
        events.push_back(tag + ":routine");
        co_await endOfFrame();
        events.push_back(tag + ":endOfFrame");
        world().destroy(&object());
    }
    void Called() { events.push_back(tag + ":invoke"); }
    void Tweened(float) { events.push_back(tag + ":tween"); }

private:
    bool updated_ = false;
};
TR_COMPONENT(FrameProbe) {
    c.field("tag", &FrameProbe::tag);
    c.method("Called", &FrameProbe::Called);
    c.method("Tweened", &FrameProbe::Tweened);
}

TEST_F(EngineTest, OneFrameRunsItsStepsInOrder) {
    Object* cam = world.createObject("Cam");
    cam->addComponent<Camera>()->orthographicSize = 5.68f;
    Object* o = world.createObject("P");
    o->addComponent<BoxCollider2D>()->size = {1, 1};
    o->addComponent<FrameProbe>()->tag = "p";
    int flushes = 0;
    // The hook marks where each frame ends in the list, which shows the frame that every other
    // entry belongs to.
    world.addEndOfFrameHook([&] { events.push_back("flush " + std::to_string(++flushes)); });
    world.queueTap(320, 568);
    world.frame();  // tap, Start, Update (starts a routine, a delayed call and a tween for the next frame)
    world.frame();  // routine, delayed call, tween, end-of-frame wait, destroy
    // The tap comes before Start, so input is handled first even for an object in its very first
    // frame. The second frame then runs routines, delayed calls, tweens, end-of-frame waits,
    // destroys and the hook, in that order.
    EXPECT_EQ(events, (std::vector<std::string>{"p:OnTap", "p:Start", "p:Update", "flush 1", "p:routine", "p:invoke",
                                                "p:tween", "p:endOfFrame", "p:OnDestroy", "flush 2"}));
}

TEST_F(EngineTest, DestroyingAParentAndItsChildInOneFrameEndsEachOnce) {
    addTemplate("scenes/Family", R"({"components": [{"type": "Recorder", "tag": "parent"}],
        "children": [{"name": "Kid", "components": [{"type": "Recorder", "tag": "kid"}]}]})");
    for (bool childFirst : {true, false}) {
        events.clear();
        Object* root = world.instantiate("scenes/Family");
        ObjRef kid(root->findChild("Kid"));
        world.frame();
        events.clear();
        // Whichever goes first, the second call meets an object that is already on its way out.
        // The child's handle is still valid after the root's destroy, because the removal is
        // deferred.
        if (childFirst) world.destroy(kid), world.destroy(root);
        else world.destroy(root), world.destroy(kid);
        world.frame();
        EXPECT_FALSE(kid) << childFirst;
        // Counts entries instead of comparing the whole list, so the order between parent and
        // child is left open here.
        EXPECT_EQ(std::count(events.begin(), events.end(), "kid:OnDestroy"), 1) << childFirst;
        EXPECT_EQ(std::count(events.begin(), events.end(), "parent:OnDestroy"), 1) << childFirst;
        EXPECT_EQ(std::count(events.begin(), events.end(), "kid:OnDisable"), 1) << childFirst;
    }
}

// Ends its object in the first hook there is. Awake has run, so OnDestroy is owed, but the object
// is inactive from then on and gets neither OnEnable nor Start.
class DestroyInAwake : public Component {
public:
    void Awake() override {
        events.push_back("awake");
        world().destroy(&object());
    }
    void OnEnable() override { events.push_back("enable"); }
    void Start() override { events.push_back("start"); }
    void OnDestroy() override { events.push_back("destroy"); }
};
TR_COMPONENT(DestroyInAwake) {}

TEST_F(EngineTest, AnObjectThatDestroysItselfInAwakeGetsOnlyOnDestroy) {
    addTemplate("scenes/Brief", R"({"components": [{"type": "DestroyInAwake"}, {"type": "Recorder", "tag": "next"}]})");
    ObjRef o(world.instantiate("scenes/Brief"));
    world.frame();
    EXPECT_FALSE(o);
    // The second component never woke, so it gets no OnDestroy either.
    EXPECT_EQ(events, (std::vector<std::string>{"awake", "destroy"}));
}

TEST_F(EngineTest, StartWaitsForTheFirstActiveFrameOfALaterActivation) {
    addTemplate("scenes/Late", R"({"children": [{"name": "L", "active": false, "components": [{"type": "Recorder", "tag": "l"}]}]})");
    Object* root = world.instantiate("scenes/Late");
    world.runFor(0.5);
    EXPECT_TRUE(events.empty());
    // Switched on and off again with no frame between, so Awake and OnEnable run at once while
    // Start has to stay pending.
    root->findChild("L")->setActive(true);
    root->findChild("L")->setActive(false);
    world.frame();
    EXPECT_EQ(events, (std::vector<std::string>{"l:Awake", "l:OnEnable", "l:OnDisable"}));
    events.clear();
    root->findChild("L")->setActive(true);
    world.frame();
    // A second frame, to show that Start does not run again.
    world.frame();
    EXPECT_EQ(events, (std::vector<std::string>{"l:OnEnable", "l:Start"}));
}

// Destroys `target` from its Update in frame `atFrame`, or from a delayed call.
class Destroyer : public Component {
public:
    ObjRef target;
    // Compared with the world's frame count in Update. It keeps its -1 in the cases where Update
    // must leave the target alone.
    long long atFrame = -1;
    void Update() override {
        if (world().frameCount() == atFrame) world().destroy(target);
    }
    void DestroyTarget() { world().destroy(target); }
};
TR_COMPONENT(Destroyer) { c.method("DestroyTarget", &Destroyer::DestroyTarget); }

// Writes to the shared list and not to a counter of its own, as the component may be gone when the
// test looks.
class Pinged : public Component {
public:
    void Ping() { events.push_back("ping"); }
};
TR_COMPONENT(Pinged) { c.method("Ping", &Pinged::Ping); }

TEST_F(EngineTest, ADelayedCallDueInTheFrameItsObjectIsDestroyedDoesNotRun) {
    enum How { Kept, ByUpdate, ByAnEarlierDelayedCall };
    for (How how : {Kept, ByUpdate, ByAnEarlierDelayedCall}) {
        SCOPED_TRACE(how);
        events.clear();
        ObjRef target(world.createObject("Target"));
        target->addComponent<Pinged>()->invoke("Ping", 0.5);  // due 30 frames on
        auto* d = world.createObject("Destroyer")->addComponent<Destroyer>();
        d->target = target;
        // The same frame in which Ping is due. Update runs before the delayed calls, so the target
        // is already destroyed when its call comes up.
        if (how == ByUpdate) d->atFrame = world.frameCount() + 30;
        // 0.49 s is 29.4 frames, so this call also falls in the 30th frame, and its earlier
        // deadline puts it ahead of Ping.
        if (how == ByAnEarlierDelayedCall) d->invoke("DestroyTarget", 0.49);  // due in the same frame, first
        world.runFor(29.0 / 60);
        EXPECT_TRUE(events.empty());
        world.frame();
        EXPECT_EQ(events, how == Kept ? std::vector<std::string>{"ping"} : std::vector<std::string>{});
        EXPECT_EQ(bool(target), how == Kept);
        // A second more, so that a call which was merely postponed would still show up, and the
        // kept one would show if it ran twice.
        world.runFor(1.0);
        EXPECT_EQ(events.size(), how == Kept ? 1u : 0u);
        world.destroy(target);
        world.destroy(&d->object());
        world.frame();
    }
}

TEST_F(EngineTest, UnknownNamesAreLoggedOnceWhereverTheyAreCalled) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    LogCapture log;
    // Two unknown names, each used twice, must give two log lines: one for each name and not one
    // for each call.
    t->invoke("NoSuchCall", 0.1);
    t->invoke("NoSuchCall", 0.2);
    t->startRoutine("NoSuchRoutine");
    t->startRoutine("NoSuchRoutine");
    world.runFor(0.5);
    EXPECT_EQ(log.lines.size(), 2u) << ::testing::PrintToString(log.lines);
}

TEST_F(EngineTest, AWaitOfSecondsStaysExactAfterHoursOfFrames) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    // 648,000 frames. Adding 1/60 that many times would pile up rounding errors, yet the time must
    // still equal frames / 60 and the wait must still take exactly 30 frames.
    for (int i = 0; i < 60 * 60 * 60 * 3; ++i) world.frame();  // three virtual hours
    long long before = world.frameCount();
    t->startRoutine("Count");
    while (t->steps == 0) world.frame();
    EXPECT_EQ(world.frameCount() - before, 30);
    EXPECT_DOUBLE_EQ(world.time(), world.frameCount() / 60.0);
}

TEST_F(EngineTest, TweenOnAnInactiveObjectWaitsAndDefaultsToEaseOutExpo) {
    Object* obj = world.createObject("T");
    auto* t = obj->addComponent<Timed>();
    obj->setActive(false);
    // Gives no easeType, so the default curve applies. The two seconds spent inactive exceed the
    // tween's whole length and must not count towards it.
    valueTo(*obj, {{"from", 0.0}, {"to", 100.0}, {"time", 1.0}, {"onupdate", "Value"}, {"oncomplete", "Done"}});
    world.runFor(2.0);
    EXPECT_TRUE(t->values.empty());
    obj->setActive(true);
    world.runFor(0.5);
    ASSERT_FALSE(t->values.empty());
    // 100 x (1 - 1/32) is 96.875, where a linear tween would be at 50. Around this point one frame
    // changes the value by less than 0.4, so the tolerance covers one frame.
    EXPECT_NEAR(t->values.back(), 100 * (1 - std::pow(2.0, -5.0)), 0.5);  // easeOutExpo at half time
    world.runFor(0.6);
    EXPECT_EQ(t->values.back(), 100.0f);
    EXPECT_EQ(t->completes, 1);
}

}  // namespace
}  // namespace tr
