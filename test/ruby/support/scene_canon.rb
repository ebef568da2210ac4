# The engine's scene as seen from the geometry group, in a form that two
# processes can compare: every node by its contents (type, name, attributes,
# pins and what they link to, recursively) instead of by its engine id.
#
# What legitimately differs between a process that applied many times and
# one that applied once, and is therefore left out:
# - engine item ids and probe handles: nodes are numbered in the order they
#   were made, and the edited process made them in another order (records
#   made at earlier applications, meshes streamed again, materials mirrored
#   later);
# - placement records that hold no placement: a record lives as long as its
#   definition's geometry, so one that an edit emptied stays wired, empty,
#   where a fresh process never made it. Such scatters are dropped from the
#   group's inputs, and with them the input count (attribute 113) and the
#   input pins' names, which only number the inputs.
require 'vorlux_probe'

module SceneCanon
  module_function

  GROUP_TYPE = 3

  def canonical_scene(scene = VorluxProbe.scene)
    by_id = {}
    index = lambda do |item|
      if item['kind'] == 'graph'
        item['items'].each { |child| index.call(child) }
      else
        by_id[item['id']] = item
        item['pins'].each { |pin| index.call(pin['node']) if pin['node'] }
      end
    end
    scene['items'].each { |item| index.call(item) }
    memo = {}
    canon = lambda do |node|
      next nil unless node
      memo[node['id']] ||= {
        'type' => node['type'], 'name' => node['name'], 'attributes' => node['attributes'],
        'pins' => node['pins'].map do |pin|
          [pin['name'], pin['node'] ? canon.call(pin['node']) : canon.call(by_id[pin['link']])]
        end
      }
    end
    group = by_id[group_node_id(by_id)]
    inputs = group['pins'].map { |pin| canon.call(by_id[pin['link']]) }
    root = inputs.shift
    placed = inputs.compact.reject { |s| (s['attributes']['transforms'] || []).empty? }
    { 'root' => root, 'inputs' => placed }
  end

  # The group is the only node of its type that a render target links.
  def group_node_id(by_id)
    linked = by_id.values.flat_map { |n| n['pins'].map { |p| p['link'] } }.compact
    by_id.values.find { |n| n['type'] == GROUP_TYPE && linked.include?(n['id']) }['id']
  end

  # Which of `ids` name a registered entity.
  def present(ids)
    ids.select { |id| ExtEntity.present?(id) }.sort
  end
end
