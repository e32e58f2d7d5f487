-- Loads a saved session in a fresh process and exports the master bus again: what the session
-- file and the plug-in's saved state bring back.
package.path = os.getenv("LUMETTA_LUA_DIR") .. "/?.lua;" .. package.path
local L = require("lumetta")

L.start_engine()
assert(load_session(L.env("LUMETTA_SESSION_DIR"), L.env("LUMETTA_SESSION_NAME")), "cannot load the session")

do
	local pi = L.lumetta_insert(Session:route_by_name("Bass"))
	L.settle(400)
	L.report_and_export(pi)
end

L.close()
