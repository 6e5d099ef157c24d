// The query codes of mi_query this pack knows: the instance matrices it asks
// for, and the codes whose calls carry further arguments, which the binding
// layer reads from its own argument list and forwards.
#pragma once

namespace vek {

// On an instance tag: the result, a `const float *`, is set to the host's
// matrix of the instance (16 floats, row by row).
inline constexpr int query_world_to_local = 4;
inline constexpr int query_local_to_world = 5;

// Further arguments after the result's address, by code; every other code
// (the two above among them) has none.
inline constexpr int query_with_integer_a = 15;             // one 32-bit integer
inline constexpr int query_with_integer_b = 152;            // one 32-bit integer
inline constexpr int query_with_integer_c = 163;            // one 32-bit integer
inline constexpr int query_with_pointer = 127;              // one pointer
inline constexpr int query_with_pointer_and_integer = 165;  // one pointer, then one 32-bit integer

}  // namespace vek
