# Helpers over the engine probe's plain data (VorluxProbe.scene): walking
# every node of the scene, free or pin-owned, and following links by id.
require 'vorlux_probe'

module VorluxProbeHelpers
  # Every node hash of the scene, depth first: free nodes, the nodes inside
  # nested graphs and every pin-owned node.
  def probe_all_nodes(scene = VorluxProbe.scene)
    out = []
    walk = lambda do |item|
      if item['kind'] == 'graph'
        item['items'].each { |child| walk.call(child) }
      else
        out << item
        item['pins'].each { |pin| walk.call(pin['node']) if pin['node'] }
      end
    end
    scene['items'].each { |item| walk.call(item) }
    out
  end

  def probe_nodes_of_type(type, scene = VorluxProbe.scene)
    probe_all_nodes(scene).select { |node| node['type'] == type }
  end

  # The free node a pin hash links to, or its pin-owned node, or nil.
  def probe_pin_input(pin, scene = VorluxProbe.scene)
    return pin['node'] if pin['node']
    return nil unless pin['link']
    probe_all_nodes(scene).find { |node| node['id'] == pin['link'] }
  end

  def probe_pin(node, id_or_name)
    key = id_or_name.is_a?(Integer) ? 'id' : 'name'
    node['pins'].find { |pin| pin[key] == id_or_name }
  end

  # Runs the block with a failure switch on and turns every switch off after.
  def with_probe_failure(switch, *args)
    VorluxProbe.public_send(switch, *args)
    yield
  ensure
    VorluxProbe.reset_failures
  end
end
