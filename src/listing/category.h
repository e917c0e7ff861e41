#pragma once

namespace vmsel {

// Line categories, the values of skip.
enum Category : int { kSelected = 0, kRLine = 1, kExcluded = 2, kShortLine = 3 };

}  // namespace vmsel
