-- Loads a saved session in a fresh process and exports the master bus again: what the session
-- file and the plug-in's saved state bring back.
package.path = os.getenv("LUMETTA_LUA_DIR") .. "/?.lua;" .. package.path
local L = require("lumetta")

L.start_engine()
assert(load_session(L.env("LUMETTA_SESSION_DIR"), L.env("LUMETTA_SESSION_NAME")), "cannot load the session")

do
	local pi = L.lumetta_insert(Session:route_by_name("Bass"))
	local A = ARDOUR.DataType("audio")
	local im = pi:input_map(0)
	for i = 0, 3 do L.report("INPUT_MAP", i, im:get(A, i)) end
	L.report("LATENCY", pi:signal_latency())
	L.settle(400)
	-- How far ahead Ardour reads each track to compensate latency: the Kick reaches the
	-- sidechain late by the difference.
	L.report("PLAYBACK_LATENCY", Session:route_by_name("Bass"):playback_latency(false), Session:route_by_name("Kick"):playback_latency(false))
	L.report("READY")
	L.export_master(L.env("LUMETTA_EXPORT_DIR"), tonumber(L.env("LUMETTA_EXPORT_SAMPLES")))
	L.report("EXPORTED")
end

L.close()
