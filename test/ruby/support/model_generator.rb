# A seeded generator of small host models for the application's property
# test, with random edits the way the front end sends them.
#
# A model is plain data (JSON-safe, so a second process can rebuild it):
#   'materials'   => { id => [name, rgb] }        mirrored with ExtMaterial.update
#   'definitions' => { id => { 'level', 'children', 'mesh' (triangle count or
#                     nil), 'faces', 'proxy' (path or nil) } }
#   'instances'   => { id => { 'def', 'mat', 't' (16 host numbers, inches),
#                     'placements' (nil or Arrays of 16), 'visible', 'edit' } }
#   'top'         => top-level ids in order (duplicates allowed)
#   'edit_transform' => 16 numbers while an edit session is open, else nil
#   'ids'         => every id ever used (for the presence check)
# Definitions have levels: an instance inside a definition of level L places
# one of a lower level, so child lists never form a cycle.
require 'json'
require 'model_helpers'

class ModelGenerator
  include ModelHelpers

  MATERIAL_IDS = (30_001..30_006).to_a # some mirrored from the start, some later
  PROXY = '/usr/share/assimp/models/OBJ/box.obj' # Debian's assimp-testmodels

  attr_reader :model, :rng, :log

  def initialize(seed)
    @rng = Random.new(seed)
    @next_id = 1000
    @log = []
    @model = { 'materials' => {}, 'definitions' => {}, 'instances' => {}, 'top' => [],
               'edit_transform' => nil, 'ids' => [] }
    generate
  end

  # --- building (also what the fresh process runs) ---

  # Sends the whole model to the plug-in as a front end would, in the calling
  # order of a model update, without applying it.
  def self.replay(model)
    model['materials'].each { |id, (name, rgb)| ExtMaterial.update(material_array(id, name, rgb)) }
    VorluxExt.set_edit_transform(model['edit_transform']) if model['edit_transform']
    stream(-2, model['definitions']['-2']) if model['definitions']['-2']
    model['definitions'].each do |id, d|
      next if id == '-2'
      ExtDefinition.add(id.to_i, [], d['children'])
      stream(id.to_i, d)
      ExtDefinition.set_proxy(id.to_i, d['proxy']) if d['proxy']
    end
    model['instances'].each do |id, i|
      ExtInstance.add(id.to_i, i['def'], i['mat'], i['t'], i['placements'], i['edit'])
      ExtInstance.set_visibility(id.to_i, false) unless i['visible']
    end
    VorluxExt.flush_model_entities
    model['top'].each { |id| VorluxExt.define_model_entity(id) }
  end

  def self.material_array(id, name, rgb)
    [id.to_i, name, rgb, '', 1, 1, 1.0, 0, -1, '', [], []]
  end

  def self.stream(id, d)
    return unless d['mesh']
    ModelHelpers.stream_mesh(id, ModelHelpers.triangles(d['mesh']), faces: d['faces'])
  end

  # The plug-in's garbage collection, on the model: after an application an
  # instance that no list names is gone.
  def collect_garbage!
    listed = model['top'] + model['definitions'].values.flat_map { |d| d['children'] }
    model['instances'].select! { |id, _| listed.include?(id.to_i) }
  end

  # --- random edits, each sent to the plug-in and made to the model ---

  EDITS = %i[move move move hide rematerial rematerial redefine delete add_top add_nested unlist
             reorder_top restream material edit_session proxy].freeze
  # The edits that change instances (and materials) only: what the
  # application handles without walking the whole model.
  INSTANCE_EDITS = %i[move move hide rematerial redefine material].freeze
  # Edits of a definition's child list that neither add nor drop an
  # instance: the list's own change is all the application can go by.
  CHILD_LIST_EDITS = %i[reorder_children move rematerial].freeze

  def random_edit(instances_only: false, edits: nil)
    edits ||= instances_only ? INSTANCE_EDITS : EDITS
    edit = edits[rng.rand(edits.size)]
    done = send(edit)
    @log << edit if done
    done
  end

  private

  def new_id
    @next_id += 1
    model['ids'] << @next_id
    @next_id
  end

  def pick(list)
    list.empty? ? nil : list[rng.rand(list.size)]
  end

  def transform
    a = rng.rand * 2 * Math::PI
    s = [1.0, 0.5, 2.0][rng.rand(3)]
    c = Math.cos(a) * s
    n = Math.sin(a) * s
    [c, n, 0, 0, -n, c, 0, 0, 0, 0, s, 0, rng.rand(-400.0..400.0), rng.rand(-400.0..400.0), rng.rand(-40.0..40.0), 1]
  end

  def material_choice
    [-1, -1, *MATERIAL_IDS][rng.rand(MATERIAL_IDS.size + 2)]
  end

  # A face's material is resolved when its stream is evaluated: one that is
  # not mirrored then is no material for good, so the model says -1.
  def faces_for(triangles)
    (0...triangles).map do |t|
      m = material_choice
      [t + 1, model['materials'].key?(m.to_s) ? m : -1, t, t + 1]
    end
  end

  def definitions_below(level)
    model['definitions'].select { |id, d| id != '-2' && d['level'] < level }.keys.map(&:to_i)
  end

  def add_instance(id, level, visible: true)
    placements = rng.rand(6).zero? ? Array.new(1 + rng.rand(2)) { transform } : nil
    model['instances'][id.to_s] = { 'def' => pick(definitions_below(level)), 'mat' => material_choice,
                                    't' => transform, 'placements' => placements, 'visible' => visible,
                                    'edit' => false }
  end

  def generate
    MATERIAL_IDS.first(4).each { |id| model['materials'][id.to_s] = ["mat #{id}", [rng.rand(256), 80, 200]] }
    model['definitions']['-2'] = { 'level' => 9, 'children' => [], 'mesh' => 2, 'faces' => faces_for(2),
                                   'proxy' => nil }
    # Levels 0 (leaves), 1 and 2; one definition of each level has no mesh.
    [[0, 4], [1, 3], [2, 2]].each do |level, count|
      count.times do |k|
        id = new_id
        mesh = k == 1 ? nil : 1 + rng.rand(3)
        d = { 'level' => level, 'children' => [], 'mesh' => mesh, 'faces' => mesh ? faces_for(mesh) : [],
              'proxy' => nil }
        model['definitions'][id.to_s] = d
        next if level.zero?
        (2 + rng.rand(3)).times do
          child = new_id
          add_instance(child, level, visible: !rng.rand(8).zero?)
          d['children'] << child
        end
      end
    end
    14.times do
      id = new_id
      add_instance(id, 3, visible: !rng.rand(8).zero?)
      model['top'] << id
    end
    model['top'] << model['top'][3] # one instance placed twice
  end

  def registered_instance
    id = pick(model['instances'].keys)
    id && [id.to_i, model['instances'][id]]
  end

  def send_update(id, i)
    ExtInstance.update(id, i['def'], i['mat'], i['t'], nil, i['visible'])
  end

  def move
    id, i = registered_instance
    return false unless id
    i['t'] = transform
    send_update(id, i)
  end

  def hide
    id, i = registered_instance
    return false unless id
    i['visible'] = !i['visible']
    rng.rand(2).zero? ? ExtInstance.set_visibility(id, i['visible']) : send_update(id, i)
  end

  def rematerial
    id, i = registered_instance
    return false unless id
    i['mat'] = material_choice
    send_update(id, i)
  end

  def level_limit(id)
    parent = model['definitions'].values.find { |d| d['children'].include?(id) }
    parent ? parent['level'] : 3
  end

  def redefine
    id, i = registered_instance
    return false unless id
    choice = pick(definitions_below(level_limit(id)))
    return false unless choice
    i['def'] = choice
    send_update(id, i)
  end

  def delete
    id, = registered_instance
    return false unless id
    model['instances'].delete(id.to_s)
    k = model['top'].index(id)
    model['top'].delete_at(k) if k
    ExtEntity.delete(id)
  end

  def send_top
    VorluxExt.flush_model_entities
    model['top'].each { |id| VorluxExt.define_model_entity(id) }
  end

  def add_top
    id = new_id
    add_instance(id, 3)
    i = model['instances'][id.to_s]
    ExtInstance.add(id, i['def'], i['mat'], i['t'], i['placements'], false)
    model['top'] << id
    send_top
    true
  end

  def add_nested
    parent_id, parent = model['definitions'].select { |k, d| k != '-2' && d['level'] >= 1 }.to_a.sample(random: rng)
    id = new_id
    add_instance(id, parent['level'])
    i = model['instances'][id.to_s]
    ExtInstance.add(id, i['def'], i['mat'], i['t'], i['placements'], false)
    parent['children'] << id
    ExtDefinition.update(parent_id.to_i, [], parent['children'])
    true
  end

  # A child taken off its definition's list: nobody lists it any more, so
  # the next application collects it (unless it is also top-level).
  def unlist
    parent_id, parent = model['definitions'].select { |_, d| !d['children'].empty? }.to_a.sample(random: rng)
    return false unless parent
    parent['children'].delete_at(rng.rand(parent['children'].size))
    ExtDefinition.update(parent_id.to_i, [], parent['children'])
    true
  end

  # A definition's children in another order, one of them sometimes
  # listed twice (placed twice under each placement of the definition).
  def reorder_children
    parent_id, parent = model['definitions'].select { |_, d| d['children'].size >= 2 }.to_a.sample(random: rng)
    return false unless parent
    parent['children'].shuffle!(random: rng)
    parent['children'] << parent['children'].first if rng.rand(3).zero?
    ExtDefinition.update(parent_id.to_i, [], parent['children'])
    true
  end

  def reorder_top
    model['top'].shuffle!(random: rng)
    model['top'] << model['top'].first if rng.rand(3).zero? && !model['top'].empty?
    send_top
    true
  end

  def restream
    id, d = model['definitions'].select { |_, e| e['proxy'].nil? }.to_a.sample(random: rng)
    d['mesh'] = 1 + rng.rand(3)
    d['faces'] = faces_for(d['mesh'])
    ModelGenerator.stream(id.to_i, d)
  end

  # A material mirrored for the first time (instances already name it), or
  # an existing one with a new colour.
  def material
    id = pick(MATERIAL_IDS).to_s
    model['materials'][id] = ["mat #{id}", [rng.rand(256), rng.rand(256), 9]]
    ExtMaterial.update(ModelGenerator.material_array(id, *model['materials'][id]))
  end

  # Opens an edit session on one or two instances (the front end sends
  # their transforms again in edit mode), or closes the open one (the
  # front end sends their own transforms again).
  def edit_session
    editing = model['instances'].select { |_, i| i['edit'] }
    if model['edit_transform']
      VorluxExt.clear_edit_list
      editing.each do |id, i|
        i['edit'] = false
        send_update(id.to_i, i)
      end
      model['edit_transform'] = nil
    else
      model['edit_transform'] = transform
      VorluxExt.set_edit_transform(model['edit_transform'])
      model['instances'].keys.sample(1 + rng.rand(2), random: rng).each do |id|
        i = model['instances'][id]
        i['edit'] = true
        ExtInstance.set_edit_mode(id.to_i, true)
        send_update(id.to_i, i)
      end
    end
    true
  end

  # A proxy stands in for a mesh definition (its mesh goes), or a proxy is
  # cleared (the definition has no geometry until it is streamed again).
  def proxy
    return false unless File.exist?(PROXY)
    id, d = model['definitions'].select { |k, _| k != '-2' }.to_a.sample(random: rng)
    if d['proxy']
      d['proxy'] = nil
      ExtDefinition.clear_proxy(id.to_i)
    else
      d['proxy'] = PROXY
      d['mesh'] = nil
      d['faces'] = []
      ExtDefinition.set_proxy(id.to_i, PROXY)
    end
  end
end
