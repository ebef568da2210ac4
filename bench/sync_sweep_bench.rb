# The sync sweep: one shaped model (bench/shaped_model.rb) built and
# applied once, then each kind of edit (move, hide, re-material, a
# definition's children changed, delete) made on 1 % of the instances,
# random across the model or local (one component's instances, one
# assembly's children), and its re-application timed against its floor in
# the same run: the engine array writes it made, made again through the
# same typed setter from copies (VorluxProbe.replay_array_writes). Beside
# each: the plug-in's own share (the application's time outside the array
# writes), the array writes' calls and bytes.
#
# Usage (see bench/README.md):
#   ruby -I BUILD/bundle bench/sync_sweep_bench.rb TRIANGLES few|many DEPTH light|heavy PAINTED random|component|assembly
require 'tmpdir'

ENV['HOME'] = Dir.mktmpdir('vorlux-bench')
require 'vorluxsu16'
require 'vorlux_probe'
require_relative 'shaped_model'

TRIANGLES = Integer(ARGV[0] || 1_000_000)
DEFINITIONS = (ARGV[1] || 'many').to_sym
DEPTH = Integer(ARGV[2] || 1)
INSTANCING = (ARGV[3] || 'light').to_sym
PAINTED = Float(ARGV[4] || 0.15)
LOCALITY = (ARGV[5] || 'random').to_sym
ROUNDS = Integer(ENV['VORLUX_SWEEP_ROUNDS'] || 7)
SHARE = 0.01

def clock
  Process.clock_gettime(Process::CLOCK_MONOTONIC, :nanosecond)
end

def timed
  t = clock
  yield
  clock - t
end

def rss_mb
  File.read('/proc/self/status')[/VmRSS:\s+(\d+)/, 1].to_i / 1024.0
end

model = VorluxBench::ShapedModel.new(triangles: TRIANGLES, definitions: DEFINITIONS, depth: DEPTH,
                                     instancing: INSTANCING, painted: PAINTED, seed: 11)
rng = model.rng
built = timed { model.send_to_plugin }
placements = model.placements
rss_built = rss_mb

# One metered application: its time, the array writes' log, and the floor
# (the same writes made again).
def metered
  VorluxProbe.meter_array_writes(true)
  ns = timed { VorluxExt.apply_geometry }
  log = VorluxProbe.array_writes
  floor = VorluxProbe.replay_array_writes
  VorluxProbe.meter_array_writes(false)
  { 'ns' => ns, 'floor' => floor, 'engine' => log['ns'], 'calls' => log['calls'], 'bytes' => log['bytes'] }
end

first = metered
rss_applied = rss_mb
full = Array.new(3) do
  model.send_top
  metered
end.min_by { |r| r['ns'] }

changed = [(model.instances.size * SHARE).round, 1].max
# The instances an edit changes: 1 % drawn across the model, or (local) the
# instances of one component or the children of one assembly, at most 1 %.
pick = lambda do
  ids = model.instances.keys
  case LOCALITY
  when :random then ids.sample(changed, random: rng)
  when :component
    by_definition = ids.group_by { |id| model.instances[id][0] }
    choice = by_definition.values.select { |list| list.size > 1 }.sample(random: rng) || ids
    choice.sample([changed, choice.size].min, random: rng)
  else
    assembly = model.assemblies.sample(random: rng)
    children = assembly ? model.definitions[assembly]['children'].uniq : ids
    children.sample([changed, children.size].min, random: rng)
  end
end

update = lambda do |id|
  d, m, t = model.instances[id]
  ExtInstance.update(id, d, m, t, nil, true)
end

edits = {
  'move' => lambda do
    pick.call.each do |id|
      model.instances[id][2] = model.transform
      update.call(id)
    end
    metered
  end,
  'hide' => lambda do
    hidden = pick.call
    hidden.each { |id| ExtInstance.set_visibility(id, false) }
    r = metered
    hidden.each { |id| ExtInstance.set_visibility(id, true) }
    VorluxExt.apply_geometry
    r
  end,
  're-material' => lambda do
    pick.call.each do |id|
      options = model.paints(model.instances[id][0])
      model.instances[id][1] = options[(options.index(model.instances[id][1]).to_i + 1) % options.size]
      update.call(id)
    end
    metered
  end,
  # One child of each of 1 % of the assemblies (at least one; local: one
  # assembly) replaced by a new instance of the same definition.
  'children' => lambda do
    assemblies = model.assemblies
    count = LOCALITY == :random ? [(assemblies.size * SHARE).round, 1].max : 1
    assemblies.sample(count, random: rng).each do |parent|
      children = model.definitions[parent]['children']
      k = rng.rand(children.size)
      fresh = model.new_instance(model.instances[children[k]][0])
      d, m, t = model.instances[fresh]
      ExtInstance.add(fresh, d, m, t, nil, false)
      children[k] = fresh
      ExtDefinition.update(parent, [], children)
    end
    metered
  end,
  # 1 % of the top-level instances (at least one), so that no
  # definition's list names a gone instance.
  'delete' => lambda do
    gone = model.top.sample([(model.top.size * SHARE).round, 1].max, random: rng)
    gone.each do |id|
      model.top.delete(id)
      ExtEntity.delete(id)
    end
    metered
  end
}

results = {}
DEBUG = ENV["VORLUX_SWEEP_DEBUG"]
only = ENV["VORLUX_SWEEP_EDITS"] ? ENV["VORLUX_SWEEP_EDITS"].split(",") : edits.keys
edits.each do |name, edit|
  next unless only.include?(name)
  rounds = Array.new(ROUNDS) { edit.call }
  results[name] = rounds
  rounds.each { |r| warn format("%s %.3f ms, %d writes, own %.3f", name, r["ns"] / 1e6, r["calls"], (r["ns"] - r["engine"]) / 1e6) } if DEBUG
end

records = VorluxProbe.attribute(VorluxProbe.input(VorluxProbe.render_target, 111), 113) - 1
puts format('model: %d triangles, %s definitions (%d), depth %d, %s instancing, %d %% of faces painted, ' \
            '%s edits; %d instances, %d placements, %d records; %d changed per edit; built in %.1f s; ' \
            'RSS %.0f MB built, %.0f MB applied',
            model.triangles, DEFINITIONS, model.definitions.size, DEPTH, INSTANCING, (100 * PAINTED).round,
            LOCALITY, model.instances.size, placements, records, changed, built / 1e9, rss_built, rss_applied)
puts format('%-12s %9s %9s %7s %7s %9s %8s %10s', 'application', 'ms', 'floor ms', 'ratio', 'worst',
            'own ms', 'writes', 'MB written')
row = lambda do |name, rs|
  ratios = rs.map { |r| r['ns'].to_f / [r['floor'], 1].max }.sort
  median = rs.sort_by { |r| r['ns'] }[rs.size / 2]
  puts format('%-12s %9.3f %9.3f %7.2f %7.2f %9.3f %8d %10.2f', name, median['ns'] / 1e6, median['floor'] / 1e6,
              ratios[ratios.size / 2], ratios.last, (median['ns'] - median['engine']) / 1e6, median['calls'],
              median['bytes'] / 1e6)
end
row.call('first', [first])
row.call('full walk', [full])
results.each { |name, rs| row.call(name, rs) unless name == 'children' && model.assemblies.empty? }
