// The whole engine core in one include, for tests, benchmarks and tools. Game sources
// include only the headers they use (the JSON library alone costs most of a second per
// file), and registering a class (platform/Reflect.h) is for .cpp files only.
#pragma once

#include "platform/Assets.h"
#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Random.h"
#include "platform/Render.h"
#include "platform/Routine.h"
#include "platform/Services.h"
#include "platform/Template.h"
#include "platform/Tween.h"
#include "platform/Ui.h"
#include "platform/World.h"
