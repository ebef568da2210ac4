# Geometry application benchmark: builds a model of about N placements
# through the Ruby API the way the front end does (definitions, streamed
# meshes, instances, top-level list), then times VorluxExt.apply_geometry:
# the first application, a full walk (the top level listed again before
# each, which makes the application walk the whole model as any structural
# change does), and a re-application with nothing changed.
#
# The model is nested two levels: top-level instances place "assembly"
# definitions, each of which places ten instances of "part" definitions;
# every definition has a small mesh, and instances spread over eight
# materials (some inheriting their parent's). Each top-level instance is
# therefore eleven placements.
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/apply_geometry_bench.rb [placements ...]
# Without arguments it runs 1k, 10k, 100k and 1M, each in its own process
# (the plug-in starts once per process), and prints one table.
require 'rbconfig'
require 'tmpdir'

SIZES = ARGV.empty? ? [1_000, 10_000, 100_000, 1_000_000] : ARGV.map { |a| Integer(a) }

if ENV['VORLUX_APPLY_BENCH_CHILD'].nil?
  puts format('%12s %12s %10s %12s %14s %16s %14s', 'placements', 'instances', 'scatters',
              'first ms', 'full walk ms', 'ns/placement', 'unchanged ms')
  SIZES.each do |size|
    out = IO.popen({ 'VORLUX_APPLY_BENCH_CHILD' => '1' },
                   [RbConfig.ruby, *$LOAD_PATH.grep(/bundle/).flat_map { |p| ['-I', p] }, __FILE__, size.to_s],
                   &:read)
    print out
  end
  exit
end

ENV['HOME'] = Dir.mktmpdir('vorlux-bench')
require 'vorluxsu16'

PARTS = 40            # part definitions
ASSEMBLIES = 20       # assembly definitions
CHILDREN = 10         # part instances per assembly
MATERIALS = 8
ROUNDS = 5            # repeat applications, best of

target = Integer(ARGV[0])
top_count = [(target + CHILDREN) / (CHILDREN + 1), 1].max

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
end

def stream_box(id)
  ExtStream.set_geometry_stream(id, "mesh #{id}")
  corners = [[0, 0, 0], [10, 0, 0], [0, 10, 0], [10, 10, 0]]
  tris = [0, 1, 2, 2, 1, 3]
  tris.each do |c|
    x, y, z = corners[c]
    ExtStream.add_vertex(x, y, z)
    ExtStream.add_normal(0, 0, 1, 1)
    ExtStream.add_uvw(x, y, 1)
  end
  (1..tris.size).each do |k|
    ExtStream.add_vertex_index(k)
    ExtStream.add_normal_index(k)
    ExtStream.add_uvw_index(k)
  end
  ExtStream.add_face(id * 10, 20_000 + id % MATERIALS, 0, 2)
  ExtStream.evaluate_stream('')
end

def translation(x, y, z)
  [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]
end

part_ids = (1..PARTS).map { |k| 1000 + k }
assembly_ids = (1..ASSEMBLIES).map { |k| 2000 + k }
child_id = 100_000

part_ids.each do |id|
  ExtDefinition.add(id, [], [])
  stream_box(id)
end
assembly_ids.each_with_index do |id, a|
  children = (0...CHILDREN).map do |c|
    child_id += 1
    part = part_ids[(a * CHILDREN + c) % PARTS]
    material = c.even? ? -1 : 20_000 + c % MATERIALS
    ExtInstance.add(child_id, part, material, translation(c * 12, 0, 0), nil, false)
    child_id
  end
  ExtDefinition.add(id, [], children)
  stream_box(id)
end

VorluxExt.flush_model_entities
top_count.times do |k|
  id = 1_000_000 + k
  ExtInstance.add(id, assembly_ids[k % ASSEMBLIES], 20_000 + k % MATERIALS,
                  translation((k % 1000) * 200, (k / 1000) * 200, 0), nil, false)
  VorluxExt.define_model_entity(id)
end

placements = top_count * (CHILDREN + 1)
t = clock
VorluxExt.apply_geometry
first = clock - t
top_ids = (0...top_count).map { |k| 1_000_000 + k }
repeat = Array.new(ROUNDS) do
  VorluxExt.flush_model_entities
  top_ids.each { |id| VorluxExt.define_model_entity(id) }
  t = clock
  VorluxExt.apply_geometry
  clock - t
end.min
unchanged = Array.new(ROUNDS) do
  t = clock
  VorluxExt.apply_geometry
  clock - t
end.min
# Records: one scatter per (definition, material) pair, read from the
# engine when the probe is beside the bundle.
scatters = begin
  require 'vorlux_probe'
  VorluxProbe.attribute(VorluxProbe.input(VorluxProbe.render_target, 111), 113) - 1
rescue LoadError
  '?'
end
puts format('%12d %12d %10s %12.1f %14.2f %16.1f %14.3f', placements, top_count + ASSEMBLIES * CHILDREN,
            scatters.to_s, first / 1e6, repeat / 1e6, repeat.to_f / placements, unchanged / 1e6)
VorluxExt.shutdown if VorluxExt.respond_to?(:shutdown)
