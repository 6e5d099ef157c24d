// Names a user may have meant: when a file or a command line names something
// that is not there (a shader, a parameter, a node, a material, an output
// member, a kind or a mode), the message offers the known names nearest to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vek::host {

// The known names a few edits from `typed`, nearest first (ties in the order
// given), at most `limit`. Letter case, and a blank or a hyphen for an
// underscore, cost nothing; a swap of two neighbouring letters is one edit. A
// name whose first or last words are the typed name is near too, after the
// others ("signed_y" finds "world_signed_y").
std::vector<std::string> nearest_names(const std::string &typed, const std::vector<std::string> &known,
                                       std::size_t limit = 3);

// "; did you mean \"a\" or \"b\"?" for the nearest names, or "" when none is near.
std::string did_you_mean(const std::string &typed, const std::vector<std::string> &known);

// " (<label>: a, b, c)", the known names in the order given, the first
// `limit` of them when there are more; "" when there are none.
std::string listed(const std::string &label, const std::vector<std::string> &known, std::size_t limit = 24);

}  // namespace vek::host
