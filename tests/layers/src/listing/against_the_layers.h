// A listing header that draws on the screen: the build refuses it.
#pragma once

#include "listing/walk.h"
#include "screen/frame.h"
