// A listing header that reaches the screen and the run in every form the
// compiler follows: the build refuses each, by its line.
#pragma once

#include "listing/pass/walk.h"
#include "screen/frame.h"
#include <screen/panel.h>
#include "../run/options.h"
#include "common/../screen/review.h"
#include <vector>
#include "rules/rules.h"
#include "classify.h"
