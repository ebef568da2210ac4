# Memory over time: runs the cycles a long SketchUp session repeats and
# reports the growth of resident memory per cycle between two late points
# (after the first cycles have filled every bounded history and pool).
#
# Workloads, each in its own process (the plug-in starts once per process):
#   model    stream five definitions, add instances and materials, apply,
#            change (re-stream one definition, repaint, move and re-map an
#            instance), apply, flush the model list and deliver the
#            engine's events
#   pages    get and set the render-target XML of a page
#   reset    build a small model, apply, reset the scene
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/memory_cycle_bench.rb [cycles] [workload ...]
# Defaults: 5000 cycles, every workload. Growth is measured from cycle
# cycles/10 to the last one; the target is at most 1 kB per cycle. The
# interpreter collects its garbage every 100 cycles.
require 'rbconfig'
require 'tmpdir'

CYCLES = ARGV[0] ? Integer(ARGV[0]) : 5000
WORKLOADS = ARGV.size > 1 ? ARGV.drop(1) : %w[model pages reset]

if ENV['VORLUX_MEMORY_BENCH_CHILD'].nil?
  puts format('%-8s %8s %10s %10s %12s %12s %12s', 'workload', 'cycles', 'rss@from', 'rss@end',
              'B/cycle', 'live items', 'ms/cycle')
  WORKLOADS.each do |w|
    out = IO.popen({ 'VORLUX_MEMORY_BENCH_CHILD' => '1' },
                   [RbConfig.ruby, *$LOAD_PATH.grep(/bundle/).flat_map { |p| ['-I', p] }, __FILE__, CYCLES.to_s, w],
                   &:read)
    print out
  end
  exit
end

ENV['HOME'] = Dir.mktmpdir('vorlux-memory-bench')
require 'vorluxsu16'
probe = begin
  require 'vorlux_probe'
  true
rescue LoadError
  false
end

def rss_kb
  File.read('/proc/self/status')[/^VmRSS:\s+(\d+)/, 1].to_i
end

def translation(x, y, z)
  [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]
end

# A small mesh (a strip of `tris` triangles) streamed into definition `id`,
# its faces painted with `material`.
def stream(id, tris, material)
  ExtStream.set_geometry_stream(id, "mesh #{id}")
  (0...tris).each do |t|
    [[t, 0, 0], [t + 1, 0, 0], [t, 1, 0]].each do |x, y, z|
      ExtStream.add_vertex(x, y, z)
      ExtStream.add_normal(0, 0, 1, 1)
      ExtStream.add_uvw(x, y, 1)
    end
  end
  (1..3 * tris).each do |k|
    ExtStream.add_vertex_index(k)
    ExtStream.add_normal_index(k)
    ExtStream.add_uvw_index(k)
  end
  (0...tris).each { |t| ExtStream.add_face(id * 100 + t, material, 3 * t, 3) }
  ExtStream.evaluate_stream('')
end

def material(id, rgb)
  [id, "paint #{id}", rgb, '', 1, 1, 1.0, 0, -1, '', [], []]
end

DEFS = [101, 102, 103, 104, 105].freeze
MATS = [501, 502, 503].freeze

def model_cycle(k)
  MATS.each_with_index { |m, i| ExtMaterial.update(material(m, [40 * i, 100, (k * 7) % 256])) }
  DEFS.each_with_index do |d, i|
    ExtDefinition.add(d, [], [])
    stream(d, 4 + i, MATS[i % MATS.size])
  end
  VorluxExt.flush_model_entities
  DEFS.each_with_index do |d, i|
    (0...3).each do |j|
      id = 1000 + 10 * i + j
      ExtInstance.add(id, d, MATS[(i + j) % MATS.size], translation(10 * i, 10 * j, 0), nil, false)
      VorluxExt.define_model_entity(id)
    end
  end
  VorluxExt.apply_geometry
  # The change: one definition re-streamed, a repaint, an instance moved
  # and given another material (re-mapped).
  stream(DEFS[k % DEFS.size], 6, MATS[(k + 1) % MATS.size])
  ExtMaterial.update(material(MATS[k % MATS.size], [(k * 13) % 256, 10, 10]))
  ExtInstance.update(1000, DEFS[0], MATS[k % MATS.size], translation(0, 0, k % 10), nil, true)
  VorluxExt.apply_geometry
  VorluxExt.flush_model_entities
  VorluxExt.update_and_restart
end

def pages_setup
  ExtDefinition.add(101, [], [])
  stream(101, 4, -1)
  ExtInstance.add(1000, 101, -1, translation(0, 0, 0), nil, false)
  VorluxExt.flush_model_entities
  VorluxExt.define_model_entity(1000)
  VorluxExt.apply_geometry
end

def pages_cycle(_k)
  xml = VorluxExt.get_render_target_xml('Default View')
  VorluxExt.set_render_target_xml('Default View', xml)
  VorluxExt.update_and_restart
end

def reset_cycle(k)
  pages_setup
  ExtMaterial.update(material(501, [k % 256, 0, 0]))
  VorluxExt.reset_scene
  VorluxExt.update_and_restart
end

workload = ARGV[1]
pages_setup if workload == 'pages'
cycle = { 'model' => method(:model_cycle), 'pages' => method(:pages_cycle), 'reset' => method(:reset_cycle) }
        .fetch(workload)
from = [CYCLES / 10, 1].max
rss_from = nil
t0 = nil
(1..CYCLES).each do |k|
  cycle.call(k)
  # The interpreter frees its garbage lazily and raises its own malloc
  # limit as it goes; collecting on a fixed beat keeps its garbage out of
  # the figure, which is about what the plug-in and the engine keep.
  GC.start if (k % 100).zero?
  next unless k == from
  GC.start
  rss_from = rss_kb
  t0 = Process.clock_gettime(Process::CLOCK_MONOTONIC)
end
GC.start
rss_end = rss_kb
elapsed = Process.clock_gettime(Process::CLOCK_MONOTONIC) - t0
live = probe && VorluxProbe.respond_to?(:live_item_count) ? VorluxProbe.live_item_count : '?'
puts format('%-8s %8d %8d kB %8d kB %12.1f %12s %12.2f', workload, CYCLES, rss_from, rss_end,
            (rss_end - rss_from) * 1024.0 / (CYCLES - from), live.to_s, elapsed * 1000 / (CYCLES - from))
VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
