-- Puts Lumetta on the Bass track with the Kick track on its sidechain, sets the case's
-- parameters, saves the session and exports the master bus.
package.path = os.getenv("LUMETTA_LUA_DIR") .. "/?.lua;" .. package.path
local L = require("lumetta")

L.start_engine()
assert(load_session(L.env("LUMETTA_SESSION_DIR"), L.env("LUMETTA_SESSION_NAME")), "cannot load the session")

-- LUMETTA_PARAMS: "name=value;…" with name the control's name and value in the plug-in's own
-- units followed by its range, "plain:min:max". LV2 properties take the plain value. Ardour shows
-- a VST3 parameter as its normalised value over 0..1, which for the linear ranges used here is
-- a straight rescale.
local function set_parameters(pi, format)
	local controls = {}
	for p in pi:to_automatable():all_automatable_params():iter() do
		local ac = pi:to_automatable():automation_control(p, false)
		controls[ac:name()] = ac
	end
	for item in string.gmatch(os.getenv("LUMETTA_PARAMS") or "", "[^;]+") do
		local name, plain, lo, hi = string.match(item, "^(.-)=([^:]+):([^:]+):([^:]+)$")
		assert(name, "bad parameter setting " .. item)
		local key = format == "LV2" and ("property-" .. L.env("LUMETTA_PLUGIN_ID") .. ":" .. name) or name
		local ac = controls[key]
		assert(ac, "no control " .. key)
		local v = tonumber(plain)
		if format ~= "LV2" then
			local d = ac:desc()
			v = d.lower + (v - tonumber(lo)) / (tonumber(hi) - tonumber(lo)) * (d.upper - d.lower)
		end
		ac:set_value(v, PBD.GroupControlDisposition.NoGroup)
		L.report("SET", name, v, ac:get_value())
	end
end

do
	local A = ARDOUR.DataType("audio")
	local format = L.env("LUMETTA_PLUGIN_TYPE")
	local bass = Session:route_by_name("Bass")
	local kick = Session:route_by_name("Kick")
	assert(not bass:isnil() and not kick:isnil(), "the session lacks its tracks")

	local proc = ARDOUR.LuaAPI.new_plugin(Session, L.env("LUMETTA_PLUGIN_ID"), ARDOUR.PluginType[format], "")
	assert(not proc:isnil(), "Ardour does not find the " .. format .. " plug-in")
	assert(bass:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
	local pi = proc:to_insert()

	-- The sidechain as the pin dialog sets it up: a sidechain input on the insert with two ports.
	-- Where the plug-in marks its sidechain ports (VST3's sidechain bus, LV2's lv2:isSideChain)
	-- Ardour may already have made the input; it is reused.
	if not pi:has_sidechain() then
		assert(bass:add_sidechain(proc), "cannot add a sidechain input")
	end
	local sc = pi:sidechain_input()
	while sc:n_ports():n_audio() < 2 do
		assert(sc:add_port("", nil, A) == 0, "cannot add a sidechain port")
	end

	-- The insert's buffers are the track's two channels followed by the sidechain's two; the
	-- plug-in's four audio inputs are main L/R then sidechain L/R in every format.
	local plugin_inputs = pi:plugin(0):get_info().n_inputs:n_audio()
	assert(plugin_inputs == 4, "the plug-in has " .. plugin_inputs .. " audio inputs, not 4")
	local map = ARDOUR.ChanMapping()
	for i = 0, 3 do map:set(A, i, i) end
	pi:set_input_map(0, map)

	-- What the pin dialog does when a track is picked as the sidechain source: a send on that
	-- track into the sidechain input; the Kick track's own outputs go nowhere. (Ardour 7.3 delivers
	-- it one plug-in latency late, as it does over a direct connection from the track's outputs.)
	local send = ARDOUR.LuaAPI.new_send(Session, kick, kick:main_outs())
	assert(not send:isnil(), "cannot add a send to the Kick track")
	local send_out = send:to_send():output()
	send_out:disconnect_all(nil)
	while send_out:n_ports():n_audio() < 2 do
		assert(send_out:add_port("", nil, A) == 0, "cannot add a port to the send")
	end
	for i = 0, 1 do
		assert(send_out:audio(i):connect(sc:audio(i):name()) == 0, "cannot connect the send to the sidechain")
	end
	kick:output():disconnect_all(nil)

	set_parameters(pi, format)
	L.settle(400)

	Session:save_state("", false, false, false, false, false)
	L.report_and_export(pi)
end

L.close()
