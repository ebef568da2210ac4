# The per-call stream over the sweep's model shapes (bench/shaped_model.rb):
# every definition streamed once, call by call, as the front end streams it
# (bench/stream_calls.rb), each phase beside its empty twin in the same
# pass, the twin first for every other definition. No best of several
# passes: each definition's Arrays are read once from memory, and the
# plug-in's buffers are as new as a session's.
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/stream_sweep_bench.rb TRIANGLES few|many DEPTH light|heavy PAINTED
#   ruby -I BUILD/bundle bench/stream_sweep_bench.rb TRIANGLES realistic
#   ruby -I BUILD/bundle bench/stream_sweep_bench.rb TRIANGLES all|streams [runs]
# One shape prints one row; `realistic` streams bench/realistic_model.rb's
# model the same way; `all` runs every shape of the sweep (and the
# realistic model) in a process of its own, `streams` only the shapes that
# stream differently (few or many definitions; depth, instancing and paint
# change only a few definitions and the faces' material ids), `runs`
# times over, and prints one table.
require 'rbconfig'
require 'tmpdir'
require_relative 'shaped_model'
require_relative 'realistic_model'
require_relative 'stream_calls'

TRIANGLES = Integer((ARGV[0] || '1000000').delete('_'))
KIND = ARGV[1] || 'all'

HEADER = '| shape | definitions | corners per definition | three per-corner calls / twins | ns per call ' \
         '(twin) | three index calls / twins | add_face / twin | target and warm-up, ns per corner | ' \
         'evaluate_stream, ns per triangle | per-call stream end to end, ns per triangle | meshes built |'.freeze

if %w[all streams].include?(KIND)
  runs = Integer(ARGV[2] || 1)
  shapes = []
  %w[few many].each do |definitions|
    depths = KIND == 'all' ? [1, 8] : [1]
    depths.each do |depth|
      instancing = KIND == 'all' ? %w[light heavy] : ['light']
      instancing.each do |inst|
        painted = KIND == 'all' ? %w[0 0.15 1] : ['0.15']
        painted.each { |p| shapes << [definitions, depth.to_s, inst, p] }
      end
    end
  end
  shapes << ['realistic']
  puts HEADER
  puts '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|'
  runs.times do
    shapes.each do |shape|
      cmd = [RbConfig.ruby, *$LOAD_PATH.grep(/bundle/).flat_map { |p| ['-I', p] }, __FILE__, TRIANGLES.to_s, *shape]
      row = IO.popen(cmd, &:read)
      abort("stream_sweep_bench: #{shape.join(' ')} failed") unless $?.success?
      puts row.lines.last
      $stdout.flush
    end
  end
  exit
end

ENV['HOME'] = Dir.mktmpdir('vorlux-bench')
require 'vorluxsu16'
require 'vorlux_bench_floor'

Calls = VorluxBench::StreamCalls
totals = Hash.new(0)
built = 0
corners = 0
triangles = 0
faces = 0
sizes = []

# Each definition: its Arrays made (not timed), then streamed once.
stream = lambda do |id, name, mesh|
  built += 1 if Calls.stream_once(id, name, mesh, totals, sizes.size.odd?)
  sizes << mesh.corner_count
  corners += mesh.corner_count
  triangles += mesh.vertex_indices.size / 3
  faces += mesh.faces.size / 4
end

if KIND == 'realistic'
  label = 'realistic model'
  model = VorluxBench::RealisticModel.build(TRIANGLES)
  model.materials.each { |m| ExtMaterial.update(m) }
  model.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
  model.definitions.each { |d| stream.call(d.id, d.name, VorluxBench::RealisticModel.mesh(d)) }
else
  depth = Integer(ARGV[2] || 1)
  instancing = (ARGV[3] || 'light').to_sym
  painted = Float(ARGV[4] || 0.15)
  label = format('%s, depth %d, %s, %d %% painted', KIND, depth, instancing, (100 * painted).round)
  model = VorluxBench::ShapedModel.new(triangles: TRIANGLES, definitions: KIND.to_sym, depth: depth,
                                       instancing: instancing, painted: painted, seed: 11)
  VorluxBench::ShapedModel::MATERIAL_IDS.each_with_index do |id, k|
    ExtMaterial.update([id, "paint #{k}", [30 * k, 90, 200], '', 1, 1, 1.0, 0, -1, '', [], []])
  end
  model.definitions.each { |id, d| ExtDefinition.add(id, [], d['children']) }
  model.definitions.each { |id, d| stream.call(id, "mesh #{id}", model.mesh(d['triangles'])) }
end

ratio = ->(key) { totals[key].to_f / totals[:"#{key}_floor"] }
index_calls = 3 * 3 * triangles
whole = %i[setup corners indices faces evaluate].inject(0) { |sum, key| sum + totals[key] }
puts HEADER if ARGV.include?('--header')
printf("| %s | %d | %d..%d | %.2f | %.1f (%.1f) | %.2f | %.2f | %.1f | %.1f | %.0f | %d of %d |\n", label,
       sizes.size, sizes.min, sizes.max, ratio.call(:corners), totals[:corners].to_f / (3 * corners),
       totals[:corners_floor].to_f / (3 * corners), ratio.call(:indices), ratio.call(:faces),
       totals[:setup].to_f / corners, totals[:evaluate].to_f / triangles, whole.to_f / triangles, built, sizes.size)
warn format('index calls: %.1f ns per call (twin %.1f)', totals[:indices].to_f / index_calls,
            totals[:indices_floor].to_f / index_calls)
VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
