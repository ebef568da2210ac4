# Real-sized model benchmark: streams the generated model of
# bench/realistic_model.rb through ExtStream exactly as the front end does,
# places its instances, lists the top level and applies it; then streams
# every definition again through the bulk methods. Every per-call phase runs
# right after its twin calling the empty C method of the same arity
# (BenchFloor, -DVORLUX_BENCH=ON) with the same arguments, so the ratio holds
# on a busy machine.
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/model_bench.rb [triangles ...] [--corners N] [--seed S] [--rounds R]
#                                              [--timing-only] [--placements-per-triangle P]
# Each size runs in its own process (peak memory is per process); without
# sizes it runs 100k, 1M and 4M triangles.
require 'rbconfig'
require 'tmpdir'
require_relative 'realistic_model'
require_relative 'stream_calls'

args = ARGV.dup
options = { corners: nil, seed: VorluxBench::RealisticModel::DEFAULT_SEED, rounds: nil, memory: nil }
sizes = []
until args.empty?
  a = args.shift
  case a
  when '--corners' then options[:corners] = Integer(args.shift)
  when '--seed' then options[:seed] = Integer(args.shift)
  when '--rounds' then options[:rounds] = Integer(args.shift)
  when '--memory' then options[:memory] = args.shift
  when '--timing-only' then options[:timing_only] = true
  when '--placements-per-triangle' then options[:placements_per_triangle] = Float(args.shift)
  else sizes << Integer(a.delete('_'))
  end
end
sizes = [100_000, 1_000_000, 4_000_000] if sizes.empty?

# The command line of this benchmark for one size, in a process of its own.
def child_command(size, options, memory = nil)
  cmd = [RbConfig.ruby, *$LOAD_PATH.grep(/bundle/).flat_map { |p| ['-I', p] }, __FILE__, size.to_s,
         '--seed', options[:seed].to_s]
  cmd += ['--corners', options[:corners].to_s] if options[:corners]
  cmd += ['--rounds', options[:rounds].to_s] if options[:rounds]
  cmd += ['--memory', memory] if memory
  cmd << '--timing-only' if options[:timing_only] && !memory
  cmd += ['--placements-per-triangle', options[:placements_per_triangle].to_s] if options[:placements_per_triangle]
  cmd
end

if sizes.size > 1
  sizes.each do |size|
    system(*child_command(size, options)) || abort("model_bench: the run of #{size} triangles failed")
    puts
  end
  exit
end

ENV['HOME'] = Dir.mktmpdir('vorlux-bench') unless ENV['VORLUX_BENCH_KEEP_HOME']
require 'vorluxsu16'
require 'vorlux_bench_floor'

SIZE = sizes.first
ROUNDS = options[:rounds] || (SIZE >= 2_000_000 ? 2 : 3) # best of, per definition
Model = VorluxBench::RealisticModel

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
end

def status_kb(field)
  File.read('/proc/self/status')[/^#{field}:\s+(\d+)/, 1].to_i
end

# The timed loops, each with its empty twin over the same arrays.
Loops = VorluxBench::StreamCalls

def stream_per_call(d, m, t)
  s = clock
  ExtStream.set_geometry_stream(d.id, d.name)
  ExtStream.warmup_stream(m.corner_count, m.vertex_indices.size)
  t[:corners] = Loops.corners(m)
  t[:indices] = Loops.indices(m)
  t[:faces] = Loops.faces(m)
  e = clock
  built = ExtStream.evaluate_stream('')
  t[:evaluate] = clock - e
  t[:per_call_total] = clock - s
  built
end

def stream_bulk(d, m, t)
  s = clock
  ExtStream.set_geometry_stream(d.id, d.name)
  ExtStream.warmup_stream(m.corner_count, m.vertex_indices.size)
  ExtStream.add_vertices(m.positions, m.normals, m.surfaces)
  ExtStream.add_uvws(m.uvws)
  ExtStream.add_vertex_indices(m.vertex_indices)
  ExtStream.add_normal_indices(m.normal_indices)
  ExtStream.add_uvw_indices(m.uvw_indices)
  ExtStream.add_faces(m.faces)
  e = clock
  built = ExtStream.evaluate_stream('')
  t[:bulk_evaluate] = clock - e
  t[:bulk_total] = clock - s
  built
end

t0 = clock
shape = options[:corners] ? { corners: options[:corners]..options[:corners] } : {}
shape[:placements_per_triangle] = options[:placements_per_triangle] if options[:placements_per_triangle]
model = Model.build(SIZE, options[:seed], **shape)
plan_ms = (clock - t0) / 1e6
model.materials.each { |m| ExtMaterial.update(m) }
model.definitions.each { |d| ExtDefinition.add(d.id, [], d.child_ids) }
have_bulk = ExtStream.respond_to?(:add_vertices)
# Peak memory is the plug-in's and the engine's: the interpreter's own heap
# grows with the Arrays each definition's stream is made of, and keeps its
# pages. A first pass makes every mesh without streaming it, so that heap is
# at its working size; then the C heap's free pages go back to the system
# (malloc_trim, so that the plug-in cannot live in memory the interpreter
# freed), the peak is reset (clear_refs 5) and measured from there.
model.definitions.each { |d| Model.mesh(d) } if options[:memory]
GC.start
begin
  require 'fiddle'
  Fiddle::Function.new(Fiddle.dlopen(nil)['malloc_trim'], [Fiddle::TYPE_SIZE_T], Fiddle::TYPE_INT).call(0)
rescue LoadError, Fiddle::DLError
  nil
end
File.write('/proc/self/clear_refs', '5') rescue nil
baseline_kb = status_kb('VmRSS')

# Peak memory, in a process of its own (--memory call|bulk): the model
# streamed once, as a session does, then placed and applied. The timing run
# streams every definition many times over, which says nothing about what a
# session keeps.
# The interpreter's own share (the Arrays of each mesh, made and dropped) is
# taken from a control process (--memory none) that makes the same meshes
# and streams nothing; it prints its growth in kB for the parent.
if options[:memory]
  kind = options[:memory]
  model.definitions.each do |d|
    m = Model.mesh(d)
    case kind
    when 'bulk' then stream_bulk(d, m, {})
    when 'call' then stream_per_call(d, m, {})
    end
  end
  streamed_kb = status_kb('VmHWM') - baseline_kb
  if kind == 'none'
    puts streamed_kb
    exit
  end
  model.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
  VorluxExt.flush_model_entities
  model.top_level.each { |id| VorluxExt.define_model_entity(id) }
  VorluxExt.apply_geometry
  applied_kb = status_kb('VmHWM') - baseline_kb
  control_kb = Integer(ENV.fetch('VORLUX_BENCH_CONTROL_KB', '0'))
  tris = model.triangles.to_f
  raw = 36.0 * model.corners + 36.0 * model.triangles
  streamed = (streamed_kb - control_kb) * 1024.0
  applied = (applied_kb - control_kb) * 1024.0
  printf("Peak RSS, %s streaming (less the interpreter's %.1f): %.1f bytes per triangle after streaming, " \
         "%.1f after the application; raw stream data %.1f: %.2fx, %.2fx\n", kind == 'bulk' ? 'bulk' : 'per-call',
         control_kb * 1024.0 / tris, streamed / tris, applied / tris, raw / tris, streamed / raw, applied / raw)
  # The bound of a model whose placements weigh: the stream data and one
  # 48-byte matrix per placement.
  with_placements = raw + 48.0 * model.placements
  printf("  %d placements: applied against raw stream data + 48 bytes per placement: %.2fx\n", model.placements,
         applied / with_placements)
  VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
  exit
end

# 1. Streaming, definition by definition; each definition's mesh is made
# once and streamed ROUNDS times (best of each phase, summed).
best = Hash.new(0)
gen_ns = 0
built = 0
model.definitions.each do |d|
  g = clock
  m = Model.mesh(d)
  gen_ns += clock - g
  per_def = {}
  ROUNDS.times do
    t = {}
    t[:corners_floor] = Loops.corners_floor(m)
    t[:indices_floor] = Loops.indices_floor(m)
    t[:faces_floor] = Loops.faces_floor(m)
    t[:vertices_floor] = Loops.vertices_floor(m)
    # add_vertex alone, into an id that is no definition: evaluation only
    # clears the stream.
    ExtStream.set_geometry_stream(-1000, 'vertices only')
    ExtStream.warmup_stream(m.corner_count, 0)
    t[:vertices] = Loops.vertices(m)
    ExtStream.evaluate_stream('')
    ok = stream_per_call(d, m, t)
    if have_bulk
      ok = stream_bulk(d, m, t) && ok
    end
    built += 1 if ok
    t.each { |k, v| per_def[k] = per_def[k] ? [per_def[k], v].min : v }
  end
  per_def.each { |k, v| best[k] += v }
end

# 2. Instances and the top level, then the application.
t = clock
model.instances.each { |i| ExtInstance.add(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
best[:instances] = clock - t
t = clock
model.instances.each { |i| BenchFloor.empty6(i.id, i.definition_id, i.material_id, i.transform, nil, false) }
best[:instances_floor] = clock - t
t = clock
VorluxExt.flush_model_entities
model.top_level.each { |id| VorluxExt.define_model_entity(id) }
best[:top_level] = clock - t
t = clock
model.top_level.each { |id| BenchFloor.empty1(id) }
best[:top_level_floor] = clock - t
t = clock
VorluxExt.apply_geometry
best[:apply] = clock - t

tris = model.triangles.to_f
corners = model.corners
tri_corners = 3 * model.triangles
face_count = model.definitions.inject(0) { |sum, d| sum + d.face_sizes.size }
rounds_note = ROUNDS == 1 ? 'one pass' : "best of #{ROUNDS} per definition"
puts "Model: #{model.triangles} triangles, #{corners} corners (#{(corners / tris).round(2)} per triangle), " \
     "#{face_count} faces in #{model.definitions.size} definitions " \
     "(#{model.definitions.map(&:corners).minmax.join('..')} corners), #{model.instances.size} instances, " \
     "#{model.top_level.size} top-level, #{model.placements} placements; seed #{model.seed}; #{rounds_note}; " \
     "#{built / ROUNDS} of #{model.definitions.size} meshes built (ruby #{RUBY_VERSION})"
printf("Generating the plan: %.0f ms; the meshes: %.0f ms (not timed below)\n\n", plan_ms, gen_ns / 1e6)

rows = [
  ['add_vertex + add_normal + add_uvw', 3 * corners, best[:corners], best[:corners_floor]],
  ['add_vertex alone', corners, best[:vertices], best[:vertices_floor]],
  ['add_vertex_index + add_normal_index + add_uvw_index', 3 * tri_corners, best[:indices], best[:indices_floor]],
  ['add_face', face_count, best[:faces], best[:faces_floor]],
  ['evaluate_stream', model.definitions.size, best[:evaluate], nil],
  ['ExtInstance.add', model.instances.size, best[:instances], best[:instances_floor]],
  ['define_model_entity (top level)', model.top_level.size, best[:top_level], best[:top_level_floor]],
  ['apply_geometry', 1, best[:apply], nil],
]
puts '| phase | calls | ns per call | empty twin, ns per call | ratio | ns per triangle |'
puts '|---|---:|---:|---:|---:|---:|'
rows.each do |name, calls, ns, floor|
  per_call = ns.to_f / calls
  if floor
    printf("| %s | %d | %.1f | %.1f | %.2f | %.1f |\n", name, calls, per_call, floor.to_f / calls, ns.to_f / floor, ns / tris)
  else
    printf("| %s | %d | %.1f | | | %.1f |\n", name, calls, per_call, ns / tris)
  end
end
printf("\napply_geometry: %.1f ns per placement (%d placements)\n", best[:apply].to_f / model.placements, model.placements)

per_call_total = best[:per_call_total]
printf("Stream end to end (set, warm-up, calls, evaluation), per call: %.1f ns per triangle\n", per_call_total / tris)
if have_bulk
  printf("Stream end to end, bulk methods: %.1f ns per triangle (evaluation %.1f): %.1fx faster\n",
         best[:bulk_total] / tris, best[:bulk_evaluate] / tris, per_call_total.to_f / best[:bulk_total])
end

VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
# Raw stream data: what the stream carries in 32-bit form, positions,
# normals and texture coordinates per corner (36 bytes) and the three indices
# per triangle corner (36 bytes per triangle). Peak memory is measured in
# processes of their own.
$stdout.flush
exit if options[:timing_only]
control_kb = IO.popen(child_command(SIZE, options, 'none'), &:read).to_i
%w[call bulk].each do |kind|
  next if kind == 'bulk' && !have_bulk
  system({ 'VORLUX_BENCH_CONTROL_KB' => control_kb.to_s }, *child_command(SIZE, options, kind)) ||
    warn("model_bench: the memory run (#{kind}) failed")
end
exit
