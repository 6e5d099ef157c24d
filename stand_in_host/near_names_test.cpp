// The names offered for a mistyped one: near slips found, far names left out.
#include "stand_in_host/near_names.h"

#include <gtest/gtest.h>

namespace vek::host {
namespace {

TEST(NearNames, OfferTheNamesASlipOfTheKeysMeant) {
    const std::vector<std::string> parameters = {"line_width", "cell_size", "softness", "fold", "bias", "gain"};
    const std::vector<std::string> modes = {"world_signed_x", "world_signed_y", "reference_signed_y",
                                            "object_signed_y", "object_full"};
    const struct {
        const char *typed;
        const std::vector<std::string> &known;
        std::vector<std::string> near;
    } cases[] = {
        {"line_widht", parameters, {"line_width"}},               // two letters swapped
        {"Line Width", parameters, {"line_width"}},               // case and blanks cost nothing
        {"cell-size", parameters, {"cell_size"}},
        {"gin", parameters, {"gain"}},                            // one letter left out
        {"bais", parameters, {"bias"}},
        {"pattern", parameters, {}},                              // nothing like it
        {"signed_y", modes, {"world_signed_y", "reference_signed_y", "object_signed_y"}},  // a part of each
        {"world_signed_z", modes, {"world_signed_x", "world_signed_y"}},                   // nearest first
    };
    for (const auto &c : cases) EXPECT_EQ(nearest_names(c.typed, c.known), c.near) << c.typed;
    EXPECT_EQ(did_you_mean("bais", parameters), "; did you mean \"bias\"?");
    EXPECT_EQ(did_you_mean("signed_y", modes),
              "; did you mean \"world_signed_y\", \"reference_signed_y\" or \"object_signed_y\"?");
    EXPECT_EQ(did_you_mean("pattern", parameters), "");
    EXPECT_EQ(listed("parameters", parameters, 4), " (parameters: line_width, cell_size, softness, fold, and 2 more)");
    EXPECT_EQ(listed("parameters", {}), "");
}

}  // namespace
}  // namespace vek::host
