// Routines and delayed calls of one world's components: when each is due, and when it
// ends with its owner. The world drives it from its frame loop, beside TweenSystem.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Routine.h"

namespace tr {

class Component;
class Object;
class World;

class Scheduler {
public:
    // Times this close count as reached: virtual steps of 1/60 s add up inexactly.
    static constexpr double kTimeEpsilon = 1e-9;

    explicit Scheduler(World& world) : world_(world) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine at once up to its first wait; none on an inactive object.
    void start(Component& owner, Routine r, std::string name);
    // Resumes the routines whose wait is over: the timed, next-frame and until waits, or
    // (endOfFrame) those waiting for the end of the frame.
    void resumeDue(bool endOfFrame);
    // Ends the routines of obj and everything below it (only those no longer active).
    void endRoutinesOf(Object& obj, bool onlyInactive);
    // Frees the frames of ended routines, before the components they belong to go.
    void freeEnded();

    void invoke(Component& owner, std::string method, double seconds);
    void cancelInvokes(Component& owner);
    // Calls the delayed calls that are due, earliest first; those of objects destroyed
    // (even in this frame) are dropped.
    void runInvokes();

    std::vector<std::string> liveRoutineNames() const;

    // Seconds from `now` until a routine or delayed call is due: 0 for a next-frame or
    // end-of-frame wait, `predicatePoll` for an until wait, infinity when none waits.
    double secondsUntilDue(double now, double predicatePoll) const;

private:
    struct RoutineRec {
        Routine::Handle h;
        Component* owner;
        std::weak_ptr<int> token;
        std::string name;
        bool dead = false;
    };
    struct InvokeRec {
        Component* owner;
        std::weak_ptr<int> token;
        std::string method;
        double due;
        long long frame;
    };
    void resume(RoutineRec& r);

    World& world_;
    std::vector<RoutineRec> routines_;
    std::vector<InvokeRec> invokes_;
    int running_ = -1;  // index of the routine being resumed
};

}  // namespace tr
