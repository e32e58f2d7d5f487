-- Creates the base session: 48 kHz, 120 BPM, a stereo Bass and a stereo Kick track, each with
-- one silent take recorded from the Dummy backend. Ardour's Lua cannot import audio files without
-- the GUI, so the driver overwrites these takes' files with the material afterwards.
package.path = os.getenv("LUMETTA_LUA_DIR") .. "/?.lua;" .. package.path
local L = require("lumetta")

L.start_engine()
assert(create_session(L.env("LUMETTA_SESSION_DIR"), L.env("LUMETTA_SESSION_NAME"), 48000), "cannot create the session")

do
	local tm = Temporal.TempoMap.write_copy()
	tm:set_tempo(Temporal.Tempo(120, 120, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(tm)

	for _, name in ipairs({ "Bass", "Kick" }) do
		local tracks = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		assert(tracks:size() == 1, "cannot add the track " .. name)
	end

	-- The takes are recorded in real time; a little longer than the material, which the driver
	-- pads with silence.
	local seconds = tonumber(L.env("LUMETTA_RECORD_SECONDS"))
	for t in Session:get_tracks():iter() do
		t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
	end
	Session:goto_start(false)
	Session:maybe_enable_record(false)
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	L.settle(math.floor(seconds * 1000))
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	L.settle(300)
	Session:disable_record(false, false)

	for t in Session:get_tracks():iter() do
		t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
		local regions = t:to_track():playlist():region_list()
		assert(regions:size() == 1, t:name() .. " has " .. regions:size() .. " regions")
		for r in regions:iter() do
			-- The comparison assumes the material starts at the session's first sample.
			r:set_position(Temporal.timepos_t(0))
			local ar = r:to_audioregion()
			for c = 0, ar:n_channels() - 1 do
				L.report("SOURCE", t:name(), c, ar:source(c):to_filesource():path())
			end
		end
	end
	local bpm = Temporal.TempoMap.read():tempo_at(Temporal.timepos_t(0)):note_types_per_minute()
	L.report("TEMPO", bpm)
	Session:save_state("", false, false, false, false, false)
end

L.close()
