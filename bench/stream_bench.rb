# Geometry stream benchmark: streams a generated model of about one million
# corners through ExtStream the way the front end does, and measures in the
# same run the empty C singleton method of each arity (BenchFloor, built with
# -DVORLUX_BENCH=ON). Reports ns per call and the ratio to the empty method.
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/stream_bench.rb [corners] [corners_per_definition]
require 'tmpdir'

ENV['HOME'] = Dir.mktmpdir('vorlux-bench') unless ENV['VORLUX_BENCH_KEEP_HOME']
require 'vorluxsu16'
require 'vorlux_bench_floor'

CORNERS = Integer(ARGV[0] || 1_000_000)
PER_DEFINITION = Integer(ARGV[1] || 3000)
REUSE = 4       # each position is the corner of about four triangles
ROUNDS = 5      # best of, per measurement

# One definition's stream data, as the front end holds it after walking a
# SketchUp PolygonMesh: per corner a position (inches), its normal and
# surface, a texture coordinate; per triangle corner the one-based numbers.
Definition = Struct.new(:xs, :ys, :zs, :nx, :ny, :nz, :surfaces, :us, :vs, :qs, :corners)

# Corners take their positions from a sliding window, so that the four uses
# of a position are neighbouring faces, as in a real mesh; faces have four
# triangles (12 corners) and a smoothing surface spans eight faces, so most
# positions lie on one surface and some on two.
def make_definition(rng, count)
  distinct = [[count / REUSE, 1].max, count].min
  positions = Array.new(distinct) do
    # Sixteenths of an inch, as modelled geometry usually is.
    [rng.rand(-800..800) / 16.0, rng.rand(-800..800) / 16.0, rng.rand(0..1600) / 16.0]
  end
  surface_normals = Array.new(1 + count / 96) do
    v = [rng.rand - 0.5, rng.rand - 0.5, rng.rand - 0.5]
    len = Math.sqrt(v.inject(0.0) { |sum, c| sum + c * c })
    v.map { |c| c / len }
  end
  d = Definition.new(*Array.new(10) { [] }, count)
  count.times do |i|
    x, y, z = positions[[[i / REUSE + rng.rand(-6..6), 0].max, distinct - 1].min]
    surface = i / 96
    n = surface_normals[surface]
    d.xs << x; d.ys << y; d.zs << z
    d.nx << n[0]; d.ny << n[1]; d.nz << n[2]
    d.surfaces << surface
    d.us << x; d.vs << y; d.qs << 1.0
  end
  d
end

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
end

# The timed loops. Each plug-in loop has a twin calling the empty method of
# the same arity with the same arguments, so the loop itself cancels out.
module Loops
  module_function

  def vertices(d)
    xs, ys, zs = d.xs, d.ys, d.zs
    i = 0; n = d.corners
    t = clock
    while i < n
      ExtStream.add_vertex(xs[i], ys[i], zs[i])
      i += 1
    end
    clock - t
  end

  def vertices_and_normals(d)
    xs, ys, zs, nx, ny, nz, s = d.xs, d.ys, d.zs, d.nx, d.ny, d.nz, d.surfaces
    i = 0; n = d.corners
    t = clock
    while i < n
      ExtStream.add_vertex(xs[i], ys[i], zs[i])
      ExtStream.add_normal(nx[i], ny[i], nz[i], s[i])
      i += 1
    end
    clock - t
  end

  def uvws(d)
    us, vs, qs = d.us, d.vs, d.qs
    i = 0; n = d.corners
    t = clock
    while i < n
      ExtStream.add_uvw(us[i], vs[i], qs[i])
      i += 1
    end
    clock - t
  end

  def vertex_indices(d)
    k = 1; n = d.corners
    t = clock
    while k <= n
      ExtStream.add_vertex_index(k)
      k += 1
    end
    clock - t
  end

  def normal_indices(d)
    k = 1; n = d.corners
    t = clock
    while k <= n
      ExtStream.add_normal_index(k)
      k += 1
    end
    clock - t
  end

  def uvw_indices(d)
    k = 1; n = d.corners
    t = clock
    while k <= n
      ExtStream.add_uvw_index(k)
      k += 1
    end
    clock - t
  end

  def empty3(d)
    xs, ys, zs = d.xs, d.ys, d.zs
    i = 0; n = d.corners
    t = clock
    while i < n
      BenchFloor.empty3(xs[i], ys[i], zs[i])
      i += 1
    end
    clock - t
  end

  def empty3_and_4(d)
    xs, ys, zs, nx, ny, nz, s = d.xs, d.ys, d.zs, d.nx, d.ny, d.nz, d.surfaces
    i = 0; n = d.corners
    t = clock
    while i < n
      BenchFloor.empty3(xs[i], ys[i], zs[i])
      BenchFloor.empty4(nx[i], ny[i], nz[i], s[i])
      i += 1
    end
    clock - t
  end

  def empty1(d)
    k = 1; n = d.corners
    t = clock
    while k <= n
      BenchFloor.empty1(k)
      k += 1
    end
    clock - t
  end
end

rng = Random.new(42)
definitions = []
left = CORNERS
while left > 0
  count = [PER_DEFINITION, left].min
  definitions << make_definition(rng, count)
  left -= count
end
total = definitions.inject(0) { |sum, d| sum + d.corners }

# Definitions to build into; without ExtDefinition (an older bundle) the
# stream is still measured, evaluation then builds nothing.
have_definitions = defined?(ExtDefinition) && ExtDefinition.respond_to?(:add)
base_id = 100_000
if have_definitions
  definitions.each_index { |i| ExtDefinition.add(base_id + i, [], []) }
end

# One full pass over the model. Each plug-in loop runs right after its
# empty twin over the same data, so both find the arrays equally warm. The
# vertex-only stream goes to an id that is no definition, so its evaluation
# only clears the stream.
def pass(definitions, base_id)
  t = Hash.new(0)
  definitions.each_with_index do |d, i|
    t[:empty3] += Loops.empty3(d)
    ExtStream.set_geometry_stream(-1000, 'vertices only')
    ExtStream.warmup_stream(d.corners, d.corners)
    t[:vertex] += Loops.vertices(d)
    ExtStream.evaluate_stream('')

    t[:empty3_and_4] += Loops.empty3_and_4(d)
    ExtStream.set_geometry_stream(base_id + i, "definition #{i}")
    ExtStream.warmup_stream(d.corners, d.corners)
    t[:pair] += Loops.vertices_and_normals(d)
    t[:uvw] += Loops.uvws(d)
    t[:empty1] += Loops.empty1(d)
    t[:vertex_index] += Loops.vertex_indices(d)
    t[:normal_index] += Loops.normal_indices(d)
    t[:uvw_index] += Loops.uvw_indices(d)
    ExtStream.add_face(i, -1, 0, d.corners / 3)
    e = clock
    ExtStream.evaluate_stream('')
    t[:evaluate] += clock - e
  end
  t
end

GC.start
best = nil
ROUNDS.times do
  t = pass(definitions, base_id)
  best = best ? best.merge(t) { |_, a, b| [a, b].min } : t
end

ns = ->(key) { best[key].to_f / total }
vertex = ns[:vertex]
normal = ns[:pair] - vertex
empty3 = ns[:empty3]
empty4 = ns[:empty3_and_4] - empty3
empty1 = ns[:empty1]

rows = [
  ['add_vertex', vertex, empty3],
  ['add_normal', normal, empty4],
  ['add_vertex + add_normal', ns[:pair], ns[:empty3_and_4]],
  ['add_uvw', ns[:uvw], empty3],
  ['add_vertex_index', ns[:vertex_index], empty1],
  ['add_normal_index', ns[:normal_index], empty1],
  ['add_uvw_index', ns[:uvw_index], empty1],
]

puts "Stream benchmark: #{total} corners in #{definitions.size} definitions " \
     "of up to #{PER_DEFINITION} corners, positions reused about #{REUSE} times; " \
     "best of #{ROUNDS} passes (ruby #{RUBY_VERSION})"
puts
puts '| call | ns per call | empty method of the same arity, ns | ratio |'
puts '|---|---|---|---|'
rows.each do |name, value, floor|
  printf("| %s | %.1f | %.1f | %.2f |\n", name, value, floor, value / floor)
end
printf("\nevaluate_stream: %.1f us per definition of %d corners (%s)\n",
       best[:evaluate].to_f / definitions.size / 1e3, PER_DEFINITION,
       have_definitions ? 'mesh built in the engine' : 'no ExtDefinition: nothing built')
