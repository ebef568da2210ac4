# ExtMaterial.update with a stored material graph (entry 9) and the textures
# it carries (entries 10 and 11), as the front end restores a model saved on
# another machine: the graph replaces the built node, its image nodes point
# at working copies written from the carried contents, and a short contents
# list is refused before anything changes.
require 'base64'
require 'test_helper'
require 'model_helpers'
require 'vorlux_probe_helpers'

VorluxTest.load_plugin
VorluxTest.load_probe

class MaterialGraphRestoreTest < Minitest::Test
  include ModelHelpers
  include VorluxProbeHelpers

  def material(id, name: "m#{id}", graph: '', names: [], contents: [])
    [id, name, [255, 255, 255], '', 1, 1, 1.0, 0, -1, graph, names, contents]
  end

  def material_nodes(name)
    MATERIAL_TYPES.flat_map { |type| VorluxProbe.nodes(type) }.select { |n| probe_name(n) == name }
  end

  # A diffuse material named `name` over a layered one, with an image on
  # each, as the engine writes a material whose textures lay in another
  # user's working folder.
  def graph_text(name, files)
    folder = '/Users/someone/Documents/Vorlux/SketchUp/temp/textures/'
    VorluxTest.dedent(<<-XML)
      <?xml version="1.0" encoding="utf-8"?>
      <vorluxScene format="1" version="3080100">
       <node id="1" type="34" name="#{files[1]}" x="0" y="-100" flags="0">
        <attr id="34" name="filename" type="11">#{folder}#{files[1]}</attr>
       </node>
       <node id="2" type="17" name="inner #{name}" x="0" y="0" flags="0">
        <pin index="0" id="30" name="diffuse" link="1"/>
       </node>
       <node id="3" type="121" name="#{name}" x="200" y="100" flags="0">
        <pin index="0" id="30" name="diffuse">
         <node type="34" name="#{files[0]}" x="0" y="0" flags="0">
          <attr id="34" name="filename" type="11">#{folder}#{files[0]}</attr>
         </node>
        </pin>
        <pin index="1" id="125" name="opacity" link="2"/>
       </node>
      </vorluxScene>
    XML
  end

  def test_the_stored_graph_replaces_the_built_node_with_working_copies
    bytes = { 'restore-a.png' => "\x89PNG first".b, 'restore-b.jpg' => "\xFF\xD8 second".b }
    files = bytes.keys
    assert ExtMaterial.update(material(600, name: 'host name', graph: graph_text('restored', files),
                                            names: files, contents: bytes.values.map { |b| Base64.strict_encode64(b) }))
    # The text's unused material (the layered one) is taken, with its tree.
    top = material_nodes('restored')
    assert_equal 1, top.size
    assert_equal 121, VorluxProbe.describe(top.first)['type']
    assert_equal VorluxProbe.root, VorluxProbe.describe(top.first)['graph_owner']
    inner = VorluxProbe.input(top.first, 125)
    assert_equal 'inner restored', probe_name(inner)

    # Both images (one internal, one free) read the carried bytes from this
    # machine's working folder.
    working = File.join(VorluxTest.home, 'Documents/Vorlux/SketchUp/temp/textures/')
    [[VorluxProbe.input(top.first, 30), files[0]], [VorluxProbe.input(inner, 30), files[1]]].each do |image, file|
      path = VorluxProbe.attribute(image, 34)
      assert_equal File.join(working, file), path
      assert_equal bytes[file], File.binread(path)
    end

    # Faces painted with the host material render with the restored graph.
    assert ExtDefinition.add(601, [], [])
    assert stream_mesh(601, triangles(1), faces: [[1, 600, 0, 1]])
    ExtInstance.add(602, 601, -1, identity, nil, false)
    top_level(602)
    assert VorluxExt.apply_geometry
    map = scatters_of(601).first.material_map
    slot = VorluxProbe.attribute(mesh_node(601), 63).first
    assert_equal top.first, VorluxProbe.input(map, slot)
  end

  def test_a_text_without_a_usable_material_keeps_the_built_node
    ['not a scene', '<vorluxScene format="1"/>'].each_with_index do |text, k|
      id = 610 + k
      assert ExtMaterial.update(material(id, graph: text))
      built = material_nodes("m#{id}")
      assert_equal 1, built.size, text
      assert_equal 16, VorluxProbe.describe(built.first)['type'], text
    end
  end

  # One content per name: a missing one is nil, which no conversion takes.
  def test_fewer_contents_than_names_is_refused_before_any_change
    content = Base64.strict_encode64('short list')
    before = VorluxProbe.scene_text
    [[%w[short-a.png short-b.png], [content]], [['short-c.png'], []]].each do |names, contents|
      assert_raises(TypeError, names.inspect) do
        ExtMaterial.update(material(620, graph: graph_text('short', %w[short-a.png short-b.png]),
                                         names: names, contents: contents))
      end
      assert_equal false, ExtMaterial.present?(620)
      assert_equal before, VorluxProbe.scene_text
    end
    # Nothing was registered either: no working copy is written for the names.
    assert ExtMaterial.update(material(621, graph: graph_text('later', %w[short-a.png short-c.png])))
    image = VorluxProbe.input(material_nodes('later').first, 30)
    path = VorluxProbe.attribute(image, 34)
    assert_equal File.join(VorluxTest.home, 'Documents/Vorlux/SketchUp/temp/textures/short-a.png'), path
    refute File.exist?(path)
  end
end
