# The other half of the application's property test: a fresh process (own
# HOME) that builds the model read as JSON from standard input, applies it
# once, and prints what the engine holds as JSON.
require 'json'
require 'vorluxsu16'
require 'vorlux_probe'
require 'model_generator'
require 'scene_canon'

model = JSON.parse($stdin.read)
ModelGenerator.replay(model)
VorluxProbe.clear_render_calls
VorluxExt.apply_geometry
out = { 'scene' => SceneCanon.canonical_scene, 'present' => SceneCanon.present(model['ids'] + [-2]),
        'render_calls' => VorluxProbe.render_calls }
$stdout.write(JSON.generate(out))
$stdout.flush
