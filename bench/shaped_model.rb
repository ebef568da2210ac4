# A generated model with knobs for the shapes real models take, for the
# sync sweep (bench/sync_sweep_bench.rb):
#
#  * definitions: :few (16 large ones) or :many (2,000 small ones), the
#    streamed triangles shared evenly between them;
#  * depth: 1 (flat: every definition placed at the top level) or up to 8
#    levels (each definition below the first is a child of one definition
#    of the level above, which lists it);
#  * instancing: :light (every definition that has children placed once,
#    the leaves placed many times inside them: placements = instances) or
#    :heavy (that, and four small parts in a rack of 100 placed 1,000
#    times: 100k placements of 1,100 instances);
#  * painted: the share of faces that carry a material of their own (the
#    others take their instance's); 30 % of the instances carry one of two
#    materials of their definition.
#
# Each definition's mesh is made once, streamed through the bulk methods,
# and dropped: the plug-in holds the only copy, as after the front end's
# stream. (bench/stream_sweep_bench.rb streams the same meshes call by
# call.)
#
#   model = VorluxBench::ShapedModel.new(triangles: 1_000_000, definitions: :many, depth: 8,
#                                        instancing: :heavy, painted: 0.15, seed: 1)
#   model.send_to_plugin
module VorluxBench
  class ShapedModel
    MATERIAL_IDS = (600...608).to_a.freeze
    FACE_TRIANGLES = 50
    PLACEMENTS_PER_TRIANGLE = 0.03
    PAINTED_INSTANCES = 0.3
    RACK_PARTS = 4
    RACK_CHILDREN = 100
    RACK_PLACEMENTS = 1_000
    BOLT_TRIANGLES = 200

    # id => [definition id, material id, transform]; definitions: id =>
    # { 'triangles', 'level', 'children' (instance ids) }.
    attr_reader :instances, :definitions, :top, :rng, :triangles, :painted

    def initialize(triangles:, definitions: :many, depth: 1, instancing: :light, painted: 0.15, seed: 1)
      @rng = Random.new(seed)
      @triangles = triangles
      @painted = painted
      @instances = {}
      @definitions = {}
      @top = []
      @next_instance = 10_000_000
      count = definitions == :few ? 16 : 2_000
      depth = [[depth, 1].max, count].min
      plan_tree(count, depth, triangles / count)
      place_leaves((triangles * PLACEMENTS_PER_TRIANGLE).round)
      add_rack if instancing == :heavy
    end

    def placements
      counts = Hash.new(0)
      top.each { |id| counts[instances[id][0]] += 1 }
      # Parents come before their children in id order.
      total = 0
      definitions.keys.sort.each do |d|
        n = counts[d]
        total += n
        definitions[d]['children'].each { |c| counts[instances[c][0]] += n }
      end
      total
    end

    # The materials an instance of `definition` may carry: none, or two.
    def paints(definition)
      [-1, MATERIAL_IDS[definition % MATERIAL_IDS.size], MATERIAL_IDS[(definition + 3) % MATERIAL_IDS.size]]
    end

    def transform
      a = rng.rand * 2 * Math::PI
      [Math.cos(a), Math.sin(a), 0, 0, -Math.sin(a), Math.cos(a), 0, 0, 0, 0, 1, 0,
       rng.rand * 10_000.0 - 5_000.0, rng.rand * 10_000.0 - 5_000.0, 0, 1]
    end

    def new_instance(definition)
      @next_instance += 1
      options = paints(definition)
      material = rng.rand < PAINTED_INSTANCES ? options[1 + rng.rand(2)] : -1
      instances[@next_instance] = [definition, material, transform]
      @next_instance
    end

    # The definitions that list children, and the instances they list.
    def assemblies
      definitions.select { |_, d| !d['children'].empty? }.keys
    end

    def send_to_plugin
      MATERIAL_IDS.each_with_index do |id, k|
        ExtMaterial.update([id, "paint #{k}", [30 * k, 90, 200], '', 1, 1, 1.0, 0, -1, '', [], []])
      end
      definitions.each { |id, d| ExtDefinition.add(id, [], d['children']) }
      definitions.each { |id, d| stream(id, d['triangles']) }
      instances.each { |id, (d, m, t)| ExtInstance.add(id, d, m, t, nil, false) }
      send_top
    end

    def send_top
      VorluxExt.flush_model_entities
      top.each { |id| VorluxExt.define_model_entity(id) }
    end

    # One definition's stream as flat Arrays in the front end's order, with
    # the members of RealisticModel::Mesh that the timed loops of
    # bench/stream_calls.rb read (the three index Arrays are one).
    Mesh = Struct.new(:positions, :normals, :surfaces, :uvws, :vertex_indices, :faces) do
      def normal_indices
        vertex_indices
      end

      def uvw_indices
        vertex_indices
      end

      def corner_count
        surfaces.size
      end
    end

    # A strip of `count` triangles, each corner its own (as SketchUp's
    # per-face meshes send them), in faces of 50; a face is painted with
    # the model's share.
    def mesh(count)
      corners = 3 * count
      positions = Array.new(3 * corners)
      corners.times do |c|
        t = c / 3
        x = (t / 2) * 10.0
        k = c % 3
        odd = t.odd?
        positions[3 * c] = (k.zero? ? !odd : k == 2) ? x : x + 10.0
        positions[3 * c + 1] = (k.zero? || (k == 1 && !odd)) ? 0.0 : 10.0
        positions[3 * c + 2] = 0.0
      end
      normals = [0.0, 0.0, 1.0] * corners
      surfaces = [1] * corners
      uvws = Array.new(3 * corners) { |k| k % 3 == 2 ? 1.0 : positions[k] }
      numbers = (1..corners).to_a
      faces = []
      (0...count).step(FACE_TRIANGLES).each_with_index do |first, f|
        material = rng.rand < painted ? MATERIAL_IDS[rng.rand(MATERIAL_IDS.size)] : -1
        faces.push(f + 1, material, first, [first + FACE_TRIANGLES, count].min)
      end
      Mesh.new(positions, normals, surfaces, uvws, numbers, faces)
    end

    private

    # Definitions 1000 ... in levels: level 0 first, each later one's
    # definitions shared out among those of the level above.
    def plan_tree(count, depth, per_definition)
      per_level = Array.new(depth) { |l| count / depth + (l < count % depth ? 1 : 0) }
      id = 1_000
      @owner = {}
      levels = per_level.map do |n|
        Array.new(n) do
          id += 1
          definitions[id] = { 'triangles' => per_definition, 'level' => 0, 'children' => [] }
          id
        end
      end
      levels.each_with_index do |ids, l|
        ids.each { |d| definitions[d]['level'] = l }
        next if l.zero?
        ids.each_with_index do |d, k|
          @owner[d] = levels[l - 1][k % levels[l - 1].size]
          definitions[@owner[d]]['children'] << new_instance(d)
        end
      end
      levels[0].each { |d| top << new_instance(d) } if depth > 1
      @leaves = levels.last
      @parents = depth > 1 ? levels[-2] : nil
    end

    # The rest of the placement budget on the leaves: more instances of
    # each in its parent (placed once), or at the top level when flat.
    def place_leaves(budget)
      left = [budget - instances.size, @leaves.size].max
      left.times do |k|
        leaf = @leaves[k % @leaves.size]
        id = new_instance(leaf)
        if @parents
          definitions[@owner[leaf]]['children'] << id
        else
          top << id
        end
      end
    end

    def add_rack
      bolts = Array.new(RACK_PARTS) do |k|
        id = 9_000 + k
        definitions[id] = { 'triangles' => BOLT_TRIANGLES, 'level' => 1, 'children' => [] }
        id
      end
      rack = 8_999
      definitions[rack] = { 'triangles' => BOLT_TRIANGLES, 'level' => 0,
                            'children' => Array.new(RACK_CHILDREN) { |k| new_instance(bolts[k % RACK_PARTS]) } }
      RACK_PLACEMENTS.times { top << new_instance(rack) }
    end

    def stream(id, count)
      m = mesh(count)
      ExtStream.set_geometry_stream(id, "mesh #{id}")
      ExtStream.warmup_stream(m.corner_count, m.corner_count)
      ExtStream.add_vertices(m.positions, m.normals, m.surfaces)
      ExtStream.add_uvws(m.uvws)
      ExtStream.add_vertex_indices(m.vertex_indices)
      ExtStream.add_normal_indices(m.normal_indices)
      ExtStream.add_uvw_indices(m.uvw_indices)
      ExtStream.add_faces(m.faces)
      ExtStream.evaluate_stream('')
    end
  end
end
