-- Run by ardour_preset_test.sh inside ardour7-lua: a session on the dummy audio
-- backend, one stereo track with the Tuvo VST3, a plug-in preset saved with the
-- output trim at -6.5 dB, the trim moved to +3 dB, the preset loaded again.
-- Prints "restored <value>" for the script to check. Then loads the factory
-- chain "Drusk" from the VST3 preset folder and prints "factory <label> <value>"
-- for three of its values.
--   arguments: SESSION_DIR
io.stdout:setvbuf("no")
local dir = arg[1]
assert(AudioEngine:set_backend("None (Dummy)", "", "") ~= nil, "no dummy backend")
assert(create_session(dir, "preset", 48000), "no session")

local tracks = Session:new_audio_track(2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, "Tuvo", ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "the Tuvo VST3 is not known to this host")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in could not be added")
local plugin = proc:to_insert():plugin(0)

local byLabel = {}
for i = 0, plugin:parameter_count() - 1 do
  byLabel[plugin:parameter_label(i)] = i
end
local output = byLabel["Output"]
assert(output ~= nil, "no Output parameter")

-- A value set here reaches the plug-in with the next process cycles.
local function set(value)
  ARDOUR.LuaAPI.set_processor_param(proc, output, value)
  ARDOUR.LuaAPI.wait_for_process_callback(4, 2000)
end

set(-6.5)
local preset = plugin:save_preset("Tuvo host test")
assert(preset.valid, "the preset was not saved")
set(3)
print("moved " .. ARDOUR.LuaAPI.get_processor_param(proc, output))
assert(plugin:load_preset(preset), "the preset was not loaded")
ARDOUR.LuaAPI.wait_for_process_callback(4, 2000)
print("restored " .. ARDOUR.LuaAPI.get_processor_param(proc, output))

local factory = plugin:preset_by_label("Drusk")
assert(factory.valid, "the factory chain Drusk is not among the plug-in's presets")
assert(plugin:load_preset(factory), "the factory chain was not loaded")
ARDOUR.LuaAPI.wait_for_process_callback(4, 2000)
for _, label in ipairs({"Input", "FET Ratio", "Saturation Mode"}) do
  print("factory " .. label .. " " .. ARDOUR.LuaAPI.get_processor_param(proc, byLabel[label]))
end
Session:save_state("", false, false, false, false, false)
close_session()
