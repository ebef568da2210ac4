# Incremental application benchmark: a model of about 1M streamed triangles
# and 30k placements, built through the Ruby API as the front end does, then
# VorluxExt.apply_geometry timed as a full application and as
# re-applications after moving, hiding or re-materialling 1 % of the
# instances, all in one run so the ratios are taken on one machine state.
#
# The model: 200 definitions of 5000 triangles each (150 parts, 50
# assemblies that also hold five part instances), 8 mirrored materials
# painted on the faces; half the placements are top-level part instances,
# the other half top-level assembly instances with their five parts. Every
# placement is a registry entity or a child of one. As in real models most
# instances carry no material of their own; 30 % are painted in one of two
# materials per definition (with `any` as third argument: every instance in
# any of the 8, which makes about three times as many records).
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/incremental_apply_bench.rb [triangles] [placements]
require 'tmpdir'

ENV['HOME'] = Dir.mktmpdir('vorlux-bench')
require 'vorluxsu16'

TRIANGLES = Integer(ARGV[0] || 1_000_000)
PLACEMENTS = Integer(ARGV[1] || 30_000)
ANY_PAINT = ARGV[2] == 'any' 
PARTS = 150
ASSEMBLIES = 50
CHILDREN = 5
MATERIALS = 8
ROUNDS = 15
SHARE = 0.01 # of the instances changed before each re-application

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
end

def timed
  t = clock
  yield
  clock - t
end

rng = Random.new(7)
material_ids = (1..MATERIALS).map { |k| 20_000 + k }
material_ids.each_with_index do |id, k|
  ExtMaterial.update([id, "paint #{k}", [30 * k, 90, 200], '', 1, 1, 1.0, 0, -1, '', [], []])
end

# A strip of `count` triangles over a grid: neighbouring triangles share
# positions, faces of 50 triangles each carry one of the materials.
def stream_strip(id, count, material_ids, rng)
  ExtStream.set_geometry_stream(id, "mesh #{id}")
  ExtStream.warmup_stream(3 * count, 3 * count)
  count.times do |t|
    x = (t / 2) * 10.0
    corners = t.even? ? [[x, 0, 0], [x + 10, 0, 0], [x, 10, 0]] : [[x + 10, 0, 0], [x + 10, 10, 0], [x, 10, 0]]
    corners.each do |cx, cy, cz|
      ExtStream.add_vertex(cx, cy, cz)
      ExtStream.add_normal(0, 0, 1, 1)
      ExtStream.add_uvw(cx, cy, 1)
    end
  end
  (1..3 * count).each do |k|
    ExtStream.add_vertex_index(k)
    ExtStream.add_normal_index(k)
    ExtStream.add_uvw_index(k)
  end
  (0...count).step(50).each_with_index do |first, f|
    ExtStream.add_face(f + 1, material_ids[rng.rand(material_ids.size)], first, [first + 50, count].min)
  end
  ExtStream.evaluate_stream('')
end

# The materials an instance of `definition` may carry: none, or two paints.
def paints(definition, material_ids)
  return [-1, *material_ids] if ANY_PAINT
  [-1, material_ids[definition % material_ids.size], material_ids[(definition + 3) % material_ids.size]]
end

def paint(definition, material_ids, rng)
  return material_ids[rng.rand(material_ids.size)] if ANY_PAINT
  rng.rand < 0.3 ? paints(definition, material_ids)[1 + rng.rand(2)] : -1
end

def transform(rng)
  a = rng.rand * 2 * Math::PI
  [Math.cos(a), Math.sin(a), 0, 0, -Math.sin(a), Math.cos(a), 0, 0, 0, 0, 1, 0,
   rng.rand(-5000.0..5000.0), rng.rand(-5000.0..5000.0), 0, 1]
end

per_definition = TRIANGLES / (PARTS + ASSEMBLIES)
part_ids = (1..PARTS).map { |k| 1000 + k }
assembly_ids = (1..ASSEMBLIES).map { |k| 2000 + k }
instances = {} # id => [definition, material, transform]
next_id = 100_000
top = []
built = timed do
  part_ids.each do |id|
    ExtDefinition.add(id, [], [])
    stream_strip(id, per_definition, material_ids, rng)
  end
  assembly_ids.each do |id|
    children = (0...CHILDREN).map do
      next_id += 1
      part = part_ids[rng.rand(PARTS)]
      instances[next_id] = [part, rng.rand(3).zero? ? -1 : paint(part, material_ids, rng), transform(rng)]
      next_id
    end
    ExtDefinition.add(id, [], children)
    stream_strip(id, per_definition, material_ids, rng)
  end
  assembly_top = PLACEMENTS / 2 / (1 + CHILDREN)
  part_top = PLACEMENTS - assembly_top * (1 + CHILDREN)
  assembly_top.times do
    next_id += 1
    assembly = assembly_ids[rng.rand(ASSEMBLIES)]
    instances[next_id] = [assembly, paint(assembly, material_ids, rng), transform(rng)]
    top << next_id
  end
  part_top.times do
    next_id += 1
    part = part_ids[rng.rand(PARTS)]
    instances[next_id] = [part, paint(part, material_ids, rng), transform(rng)]
    top << next_id
  end
  instances.each { |id, (d, m, t)| ExtInstance.add(id, d, m, t, nil, false) }
  VorluxExt.flush_model_entities
  top.each { |id| VorluxExt.define_model_entity(id) }
end

placements = PLACEMENTS
first = timed { VorluxExt.apply_geometry }

relist = lambda do
  VorluxExt.flush_model_entities
  top.each { |id| VorluxExt.define_model_entity(id) }
end

ids = instances.keys
changed = (ids.size * SHARE).round
pick = -> { ids.sample(changed, random: rng) }
results = {}

results['unchanged'] = Array.new(ROUNDS) { timed { VorluxExt.apply_geometry } }.min
results['full walk'] = Array.new(ROUNDS) do
  relist.call
  timed { VorluxExt.apply_geometry }
end.min
# Each edit changes 1 % of the instances and returns the time of the
# re-application that follows.
edits = {
  'move 1 %' => lambda do
    pick.call.each do |id|
      d, m, = instances[id]
      instances[id][2] = transform(rng)
      ExtInstance.update(id, d, m, instances[id][2], nil, true)
    end
    timed { VorluxExt.apply_geometry }
  end,
  'hide 1 %' => lambda do
    hidden = pick.call
    hidden.each { |id| ExtInstance.set_visibility(id, false) }
    t = timed { VorluxExt.apply_geometry }
    hidden.each { |id| ExtInstance.set_visibility(id, true) }
    VorluxExt.apply_geometry
    t
  end,
  're-material 1 %' => lambda do
    pick.call.each do |id|
      d, m, t = instances[id]
      options = paints(d, material_ids)
      instances[id][1] = options[(options.index(m).to_i + 1) % options.size]
      ExtInstance.update(id, d, instances[id][1], t, nil, true)
    end
    timed { VorluxExt.apply_geometry }
  end
}
edits.each { |name, edit| results[name] = Array.new(ROUNDS) { edit.call }.min }

require 'vorlux_probe'
records = VorluxProbe.attribute(VorluxProbe.input(VorluxProbe.render_target, 111), 113) - 1
puts format('model: %d triangles in %d definitions, %d placements, %d instances (%d changed per edit), ' \
            '%d placement records; built in %.1f s', per_definition * (PARTS + ASSEMBLIES), PARTS + ASSEMBLIES,
            placements, ids.size, changed, records, built / 1e9)
puts format('%-18s %10s %14s %12s %12s', 'application', 'ms', 'ns/placement', 'of first', 'of full walk')
rows = [['first (from scratch)', first]] + results.to_a
rows.each do |name, ns|
  puts format('%-18s %10.2f %14.1f %12.3f %12.3f', name, ns / 1e6, ns.to_f / placements, ns.to_f / first,
              ns.to_f / results['full walk'])
end

# The engine takes a scatter's placements only as a whole array, and the
# scene must stay what a fresh application gives: every record an edit
# reaches is written whole. How much of the scene that is, one round each
# (hiding counts the application that hides).
group = VorluxProbe.input(VorluxProbe.render_target, 111)
scatters = lambda do
  (1..VorluxProbe.attribute(group, 113)).map { |k| VorluxProbe.input(group, "input#{k}") }.compact
end
snapshot = -> { scatters.call.map { |s| [s, VorluxProbe.attribute(s, 170)] }.to_h }
puts 'records whose placements a 1 % edit changes (each written whole):'
edits.each_key do |name|
  before = snapshot.call
  hidden = nil
  if name == 'hide 1 %'
    hidden = pick.call
    hidden.each { |id| ExtInstance.set_visibility(id, false) }
    VorluxExt.apply_geometry
  else
    edits[name].call
  end
  after = snapshot.call
  rewritten = after.reject { |s, m| before[s] == m }
  share = rewritten.inject(0) { |sum, (_, m)| sum + m.size }.to_f / after.inject(0) { |sum, (_, m)| sum + m.size }
  puts format('  %-16s %4d of %d records, %5.1f %% of the placements', name, rewritten.size, after.size, 100 * share)
  next unless hidden

  hidden.each { |id| ExtInstance.set_visibility(id, true) }
  VorluxExt.apply_geometry
end
VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
