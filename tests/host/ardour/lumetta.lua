-- Helpers shared by the session scripts run through ardour7-lua. The driver passes everything in
-- the environment: ardour7-lua hands a script no command-line arguments.

local M = {}

function M.env(name)
	local v = os.getenv(name)
	assert(v and v ~= "", "missing environment variable " .. name)
	return v
end

-- Offline and without hardware: the Dummy backend at the session's rate.
function M.start_engine()
	local backend = AudioEngine:set_backend("None (Dummy)", "", "")
	assert(backend, "the Dummy backend is not available")
end

-- One line per fact the driver reads back, easy to tell apart from Ardour's own chatter.
function M.report(...)
	local parts = { "LUMETTA" }
	for _, v in ipairs({ ... }) do parts[#parts + 1] = tostring(v) end
	print(table.concat(parts, "\t"))
	io.stdout:flush()
end

-- The engine runs the graph, silent while the transport stands: lets a plug-in take in
-- parameter changes before an export.
function M.settle(ms)
	ARDOUR.LuaAPI.usleep(ms * 1000)
end

function M.lumetta_insert(route)
	local proc = route:nth_plugin(0)
	assert(not proc:isnil(), "no plug-in on " .. route:name())
	return proc:to_insert()
end

-- Exports the master bus over [0, samples) into the folder DIR with the 32-bit float preset the
-- driver installed in the private configuration folder.
function M.export_master(dir, samples)
	local ex = Session:simple_export()
	-- The preset resets the folder: set it after.
	assert(ex:set_preset(M.env("LUMETTA_EXPORT_PRESET")), "the float WAV export preset is not installed")
	ex:set_folder(dir)
	ex:set_range(0, samples)
	assert(ex:check_outputs(), "nothing to export")
	assert(ex:run_export(), "the export failed")
end

-- What the driver checks, then the export: the insert's input map and latency, and how far ahead
-- Ardour reads each track to compensate latency (the Kick reaches the sidechain late by the
-- difference).
function M.report_and_export(pi)
	local A = ARDOUR.DataType("audio")
	local im = pi:input_map(0)
	for i = 0, 3 do M.report("INPUT_MAP", i, im:get(A, i)) end
	M.report("LATENCY", pi:signal_latency())
	M.report("PLAYBACK_LATENCY", Session:route_by_name("Bass"):playback_latency(false), Session:route_by_name("Kick"):playback_latency(false))
	M.report("READY")
	M.export_master(M.env("LUMETTA_EXPORT_DIR"), tonumber(M.env("LUMETTA_EXPORT_SAMPLES")))
	M.report("EXPORTED")
end

-- Every reference to a session object must be gone before close_session(), or Ardour frees
-- the session under a live Lua reference.
function M.close()
	collectgarbage()
	collectgarbage()
	close_session()
end

return M
