#pragma once

namespace vmsel {

// What the classifier makes of a listing line (Verdict::category): a
// selected line is marked and counted in Get, an R-line counted in the
// total only, an excluded or short line in neither; each is shown in its
// own colours.
enum Category : int { kSelected = 0, kRLine = 1, kExcluded = 2, kShortLine = 3 };

}  // namespace vmsel
