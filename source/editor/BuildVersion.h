#pragma once

namespace lumetta
{
// This build as the window names it: in the footer, in the help, and to the maker.
inline constexpr const char* kVersionText = "v2.0.0-beta.73";
} // namespace lumetta
