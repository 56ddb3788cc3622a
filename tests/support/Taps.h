// Taps on world objects through the real input path, as a finger on the screen would.
#pragma once

#include <string>

namespace tr {
class Object;
class World;
}  // namespace tr

namespace tr::test {

// Queues a press and release at the screen point over the centre of the object's 2D
// collider, for the next frame. The reason, when it can't: no object, no collider, no camera.
std::string queueColliderTap(World& world, Object* o);

}  // namespace tr::test
