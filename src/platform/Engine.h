// Everything game code needs from the engine core, in one include.
#pragma once

#include "platform/Assets.h"
#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Random.h"
#include "platform/Reflect.h"
#include "platform/Render.h"
#include "platform/Routine.h"
#include "platform/Services.h"
#include "platform/Template.h"
#include "platform/Tween.h"
#include "platform/Ui.h"
#include "platform/World.h"
