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

-- Every reference to a session object must be gone before close_session(), or Ardour frees
-- the session under a live Lua reference.
function M.close()
	collectgarbage()
	collectgarbage()
	close_session()
end

return M
