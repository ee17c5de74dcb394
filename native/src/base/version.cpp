/*
 * Returns a view of a string literal, which never dangles.
 */
#include "base/version.hpp"

namespace vorlandine {

std::string_view version() { return "0.1.0"; }

}  // namespace vorlandine
