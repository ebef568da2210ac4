# What the engine holds after an application, read through the engine
# probe, with a word on what each count means.
require_relative 'words'

module VorluxExample
  class Summary
    MESH = 1
    GROUP = 3
    SCATTER = 5
    POLYGON_SIZES = 189
    VERTICES = 190
    TRANSFORMS = 170
    INPUT_COUNT = 113

    def initialize(scene)
      @scene = scene
    end

    def print(title)
      meshes = VorluxProbe.nodes(MESH)
      scatters = VorluxProbe.nodes(SCATTER)
      live = @scene.instances.count { |i| ExtEntity.present?(i.id) }
      rows = [
        ['mesh nodes (definitions + loose geometry)', meshes.size],
        ['triangles in those meshes', count(meshes, POLYGON_SIZES)],
        ['  of them the ground plate the driver adds', @scene.ground.triangle_count],
        ['welded mesh vertices', count(meshes, VERTICES)],
        ['mirrored instances', "#{live} of #{@scene.instances.size}"],
        ['scatter nodes (definition x material)', scatters.size],
        ['placements (scatter matrices)', count(scatters, TRANSFORMS)]
      ]
      VorluxProbe.nodes(GROUP).each { |g| rows << ['geometry group inputs', VorluxProbe.attribute(g, INPUT_COUNT)] }
      puts
      puts "What the engine holds #{title}:"
      rows.each { |label, value| printf("  %-44s %s\n", label, value) }
      puts '  (a scatter node places one mesh many times: one per part and material it is shown with,'
      puts '  its placements the world matrices of every creature that shows that part; welded vertices'
      puts '  are the corners left once equal positions with equal normals are merged; hidden and'
      puts '  deleted instances place nothing)'
    end

    private

    def count(handles, attribute)
      handles.inject(0) { |n, h| n + Array(VorluxProbe.attribute(h, attribute)).size }
    end
  end
end
