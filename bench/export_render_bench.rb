# Time of VorluxExt.export_scene (package and scene text) and of the
# standalone renderer (vorlux-render, whole and as 4 tiles run one after
# the other) for the main job's model and for generated models.
#
#   ruby -I build/bundle -I test/ruby/support bench/export_render_bench.rb [spider] [triangles ...]
#
# `spider` is the main job's model (examples/model on Debian's spider.obj,
# painted, seen at 1000 x 600 as the main job sees it); a number is a
# realistic_model.rb model of that many streamed triangles, seen from far
# enough to take it all in at the same size. Each size runs in a process of
# its own with a HOME of its own.
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'

ROOT = File.expand_path('..', __dir__)

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC)
end


def measure(name, dir)
  require 'vorluxsu16'
  require 'vorlux_probe'
  $LOAD_PATH.unshift(File.join(ROOT, 'examples'))
  $LOAD_PATH.unshift(File.join(ROOT, 'bench'))
  require 'model/scene'
  require 'model/picture'
  if name == 'spider'
    scene = VorluxExample::Scene.new('/usr/share/assimp/models/OBJ/spider.obj')
    VorluxExample::FrontEnd.stream_scene(scene)
    VorluxExample::Picture.paint(scene)
    scene.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
    VorluxExt.flush_model_entities
    scene.top_level.each { |id| VorluxExt.define_model_entity(id) }
    VorluxExt.apply_geometry
    VorluxExample::Picture.set_view(scene)
  else
    require 'realistic_model'
    model = VorluxBench::RealisticModel.build(Integer(name), 42)
    VorluxBench::RealisticModel.send_to_plugin(model)
    VorluxExt.apply_geometry
    VorluxExt.set_scene_params(JSON.generate('camera' => { 'type' => 0, 'fov' => 60 },
                                             'environment' => { 'type' => 0, 'sundir' => {}, 'latitude' => 40,
                                                                'month' => 6, 'day' => 21, 'hour' => 15 },
                                             'quality' => { 'width' => 1000, 'height' => 600 }))
    VorluxExt.set_camera_view(60, false)
    VorluxExt.set_camera_pos([-6000, -9000, 5000], [0, 0, 0], [0, 0, 1])
  end
  stats = nil
  VorluxProbe.render(1) && (stats = VorluxProbe.picture_stats)
  out = { 'model' => name, 'triangles' => stats && stats['triangles'], 'placements' => stats && stats['placements'] }
  %w[vxpk vxs].each do |ext|
    path = File.join(dir, "scene.#{ext}")
    t = clock
    ok = VorluxExt.export_scene(path, nil)
    out["export_#{ext}_ms"] = ((clock - t) * 1000).round(1)
    out["#{ext}_bytes"] = ok ? File.size(path) : nil
  end
  # The floor (after the exports, which pay the first-use costs): the engine writing the same scene text to memory.
  t = clock
  VorluxProbe.scene_text
  out['scene_text_floor_ms'] = ((clock - t) * 1000).round(1)
  t = clock
  VorluxProbe.render_png(File.join(dir, 'probe.png'), 0)
  out['render_png_in_process_ms'] = ((clock - t) * 1000).round(1)
  VorluxExt.shutdown
  out
end

def render_command(dir)
  render = File.join(ENV.fetch('VORLUX_BUNDLE_DIR'), 'vorlux-render')
  scene = File.join(dir, 'scene.vxpk')
  run = lambda do |*args|
    t = clock
    _, err, status = Open3.capture3(render, *args)
    raise "vorlux-render #{args.join(' ')}: #{err}" unless status.success?
    ((clock - t) * 1000).round(1)
  end
  whole = run.call(scene, '-o', File.join(dir, 'whole.png'))
  tiles = (1..4).map { |i| run.call(scene, '-o', File.join(dir, "tile#{i}.png"), '--tile', "#{i}/4") }
  assemble = run.call('--assemble', '-o', File.join(dir, 'assembled.png'), *(1..4).map { |i| File.join(dir, "tile#{i}.png") })
  same = File.binread(File.join(dir, 'whole.png')) == File.binread(File.join(dir, 'assembled.png')) &&
         File.binread(File.join(dir, 'whole.png')) == File.binread(File.join(dir, 'probe.png'))
  { 'vorlux_render_whole_ms' => whole, 'vorlux_render_tiles_ms' => tiles, 'assemble_ms' => assemble,
    'same_bytes' => same }
end

if ARGV.first == '--child'
  puts JSON.generate(measure(ARGV[1], ARGV[2]))
  exit 0
end

sizes = ARGV.empty? ? %w[spider 1000000] : ARGV
bundle_dir = $LOAD_PATH.find { |p| File.exist?(File.join(p, 'vorlux-render')) } or abort 'run with -I BUILD/bundle'
ENV['VORLUX_BUNDLE_DIR'] = bundle_dir
sizes.each do |name|
  Dir.mktmpdir('export-bench') do |dir|
    env = { 'HOME' => dir, 'TMPDIR' => dir }
    out, err, status = Open3.capture3(env, RbConfig.ruby, '-I', bundle_dir, '-I', File.join(ROOT, 'test/ruby/support'),
                                      __FILE__, '--child', name, dir)
    abort "#{name}: #{err}" unless status.success?
    row = JSON.parse(out.lines.last).merge(render_command(dir))
    puts JSON.generate(row)
  end
end
