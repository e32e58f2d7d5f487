/*
 * Writes the cache with automatic checks off before the shared service is created from it.
 */
#include "common/QuietUpdateService.h"

namespace lumetta::tools
{
QuietUpdateService::QuietUpdateService()
{
    cache.getFile().replaceWithText (R"({"automatic": false})");
    service = updates::BetaUpdateService::getShared ({ "http://127.0.0.1:1/", cache.getFile(), "linux" });
}
} // namespace lumetta::tools
