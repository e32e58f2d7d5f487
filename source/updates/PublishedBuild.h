#pragma once

#include <string_view>

namespace lumetta::updates
{
// The largest manifest accepted, in bytes, whether announced by the server or found while reading.
inline constexpr int kMaxManifestBytes = 4096;

// The build number a published manifest announces for `platform` ("linux", "windows", "macos"),
// or 0 when the text is not a valid manifest: at most 4096 bytes of UTF-8, a JSON object at most
// 8 levels deep with "schema" 1, "product" "lumetta-beta2", "channel" "beta", an integer "build"
// from 1 to 1,000,000 and a "platforms" object whose member for the platform is true.
int publishedBuild (std::string_view manifestUtf8, std::string_view platform);
} // namespace lumetta::updates
