// Nearest names by edit distance (optimal string alignment) over names folded
// to lower case with blanks and hyphens as underscores.
#include "stand_in_host/near_names.h"

#include <algorithm>
#include <numeric>

namespace vek::host {

namespace {

std::string folded(const std::string &name) {
    std::string out = name;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == ' ' || c == '-') c = '_';
    }
    return out;
}

// Names longer than this are not compared: a name a user types is short, and
// the table grows with the product of the lengths.
constexpr std::size_t longest_compared = 256;

std::size_t edits(const std::string &a, const std::string &b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    std::iota(previous.begin(), previous.end(), std::size_t{0});
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

// How many edits still count as a slip: about one in three letters, at least one.
std::size_t slip(const std::string &typed) { return std::max<std::size_t>(1, (typed.size() + 1) / 3); }

// A name of several words of which the typed name is the first or the last
// words: "signed_y" of "world_signed_y".
bool is_part_of(const std::string &typed, const std::string &known) {
    if (typed.empty() || known.size() <= typed.size() + 1) return false;
    return (known.compare(0, typed.size(), typed) == 0 && known[typed.size()] == '_') ||
           (known.compare(known.size() - typed.size(), typed.size(), typed) == 0 &&
            known[known.size() - typed.size() - 1] == '_');
}

std::string quoted_list(const std::vector<std::string> &names, const char *last_joint) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? last_joint : ", ";
        out += "\"" + names[i] + "\"";
    }
    return out;
}

}  // namespace

std::vector<std::string> nearest_names(const std::string &typed, const std::vector<std::string> &known,
                                       std::size_t limit) {
    if (typed.size() > longest_compared) return {};
    const std::string t = folded(typed);
    std::vector<std::pair<std::size_t, std::size_t>> near;  // edits, index
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (known[i].size() > longest_compared || known[i] == typed) continue;
        const std::string k = folded(known[i]);
        const std::size_t d = edits(t, k);
        if (d <= slip(typed)) near.push_back({d, i});
        else if (is_part_of(t, k)) near.push_back({slip(typed), i});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t k = 0; k < near.size() && out.size() < limit; ++k) out.push_back(known[near[k].second]);
    return out;
}

std::string did_you_mean(const std::string &typed, const std::vector<std::string> &known) {
    const std::vector<std::string> near = nearest_names(typed, known);
    return near.empty() ? "" : "; did you mean " + quoted_list(near, " or ") + "?";
}

std::string listed(const std::string &label, const std::vector<std::string> &known, std::size_t limit) {
    if (known.empty()) return "";
    std::string out;
    for (std::size_t i = 0; i < known.size() && i < limit; ++i) out += (i == 0 ? "" : ", ") + known[i];
    if (known.size() > limit) out += ", and " + std::to_string(known.size() - limit) + " more";
    return " (" + label + ": " + out + ")";
}

}  // namespace vek::host
