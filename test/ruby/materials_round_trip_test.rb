# The material round trip between two machines, as the front end drives it:
# on this machine every host material's engine graph leaves through
# ExtMaterials.serialize_material with its texture files in Base64; the
# textures are then deleted, and a second process with another HOME (the
# second machine) restores each material through ExtMaterial.update
# (entries 9-11) and serialises it again. Nothing may be lost: the same
# text (with each texture path now naming the second machine's working
# copy), the same texture bytes, and working copies that hold them.
require 'base64'
require 'json'
require 'open3'
require 'rbconfig'
require 'tmpdir'
require 'test_helper'

VorluxTest.load_plugin

class MaterialsRoundTripTest < Minitest::Test
  MODELS = '/usr/share/assimp/models'.freeze
  # Real texture files of Debian's assimp-testmodels, copied under names of
  # their own so that this test is their only user.
  SOURCES = {
    'rt-wood.jpg' => 'OBJ/drkwood2.jpg', 'rt-spider.jpg' => 'OBJ/SpiderTex.jpg',
    'rt-wall67.jpg' => 'OBJ/wal67ar_small.jpg', 'rt-wall69.jpg' => 'OBJ/wal69ar_small.jpg',
    'rt-flare.jpg' => 'OBJ/engineflare1.jpg', 'rt-test.png' => '3DS/test.png', 'rt-uv.png' => 'LWO/LWO2/uvtest.png'
  }.freeze

  def image(file, transform: '')
    [%(<node type="34" name="Image #{file}" x="0" y="0" flags="0">),
     %( <attr id="34" name="filename" type="11">#{@dir}/#{file}</attr>),
     " #{transform}",
     '</node>', ''].join("\n")
  end

  def layer(texture)
    %(<node type="80" name="Texture layer" x="0" y="0" flags="0">#{pin('texture', texture)}</node>)
  end

  def pin(name, content = '', link: nil)
    return %(<pin index="0" id="0" name="#{name}" link="#{link}"/>) if link
    %(<pin index="0" id="0" name="#{name}">#{content}</pin>)
  end

  def colour(r, g, b)
    %(<node type="33" name="RGB color" x="0" y="0" flags="0"><attr id="185" name="value" type="8">#{r} #{g} #{b}</attr></node>)
  end

  def transform(type, scale, translation)
    pin('transform', %(<node type="#{type}" name="Transform" x="0" y="0" flags="0">
      <attr id="139" name="scale" type="8">#{scale.join(' ')}</attr>
      <attr id="172" name="translation" type="8">#{translation.join(' ')}</attr></node>))
  end

  def scene(*nodes)
    %(<?xml version="1.0" encoding="utf-8"?>\n<vorluxScene format="1" version="3080100">\n#{nodes.join("\n")}\n</vorluxScene>\n)
  end

  # A free node of the scene text (free nodes carry ids).
  def material(type, name, *pins, id: 1, x: 0, y: 0)
    %(<node id="#{id}" type="#{type}" name="#{name}" x="#{x}" y="#{y}" flags="0">#{pins.join}</node>)
  end

  # Host material id => [what it shows, scene text of its graph].
  def cases
    colour_pin = ->(type) { type == 18 ? 'reflection' : 'diffuse' }
    table = {}
    # Every material type, with a colour.
    [16, 17, 18, 19, 20, 120, 121].each_with_index do |type, k|
      table[900 + k] = ["type #{type}", scene(material(type, "Type #{type}", pin(colour_pin.call(type), colour(0.25, 0.5, k / 10.0)),
                                                       x: 40 * k, y: -20))]
    end
    table.merge!(
      910 => ['one texture with a UV transform',
              scene(material(17, 'Wood', pin('diffuse', image('rt-wood.jpg', transform: transform(27, [2, 0.5, 1], [0.5, -0.25, 0])))))],
      911 => ['several textures, transforms of every kind, alpha',
              scene(material(16, 'Tiles',
                             pin('diffuse', image('rt-wall67.jpg', transform: transform(66, [3, 3, 1], [1, 1, 0]))),
                             pin('roughness', image('rt-wall69.jpg', transform: transform(29, [1, 4, 2], [0, 0.5, 0.25]))),
                             pin('opacity', image('rt-test.png').sub('type="34"', 'type="35"'))))],
      912 => ['nested textures',
              scene(material(19, 'Layers',
                             pin('diffuse', layer(layer(image('rt-spider.jpg')))),
                             pin('roughness', layer(image('rt-flare.jpg')))))],
      913 => ['a material used by another, linked twice, one file twice',
              scene(material(17, 'Inner', pin('diffuse', image('rt-uv.png')), id: 1, x: -200, y: 50),
                    %(<node id="2" type="34" name="Shared" x="-300" y="0" flags="0"><attr id="34" name="filename" type="11">#{@dir}/rt-uv.png</attr></node>),
                    material(121, 'Outer', pin('diffuse', link: 2), pin('opacity', link: 1), id: 3, x: 100, y: 80))]
    )
    table
  end

  # The engine material text and the files of one serialize_material Array.
  def files_of(array)
    array.drop(1).each_slice(2).to_a
  end

  def test_serialised_materials_restore_on_another_machine
    skip "#{MODELS} not installed (assimp-testmodels)" unless SOURCES.values.all? { |f| File.file?(File.join(MODELS, f)) }
    @dir = Dir.mktmpdir('first-machine')
    SOURCES.each { |file, source| FileUtils.cp(File.join(MODELS, source), File.join(@dir, file)) }
    bytes = SOURCES.keys.map { |file| [file, File.binread(File.join(@dir, file))] }.to_h

    # This machine: each graph stored with its host material, then serialised.
    table = cases
    table.each do |su, (what, text)|
      assert ExtMaterial.update([su, what, [255, 255, 255], '', 1, 1, 1.0, 0, -1, text, [], []]), what
    end
    first = table.keys.map { |su| [su, ExtMaterials.serialize_material(su)] }.to_h
    first.each do |su, array|
      what = table[su][0]
      refute_nil array, what
      assert_equal 1, array.size % 2, "#{what}: text, then name and content pairs"
      files_of(array).each do |name, content|
        file = File.basename(name)
        if content
          assert_equal "#{@dir}/#{file}", name, "#{what}: the full path carries the content"
          assert_equal bytes.fetch(file), Base64.decode64(content), what
        else
          assert_equal file, name, "#{what}: the bare name follows with nil"
        end
      end
    end
    assert_equal %w[rt-wood.jpg], files_of(first[910]).map { |n, _| File.basename(n) }.uniq
    assert_equal 5, first[910].size, 'one texture: text, path, content, bare name, nil'
    assert_equal %w[rt-flare.jpg rt-spider.jpg], files_of(first[912]).map { |n, _| File.basename(n) }.uniq.sort
    assert_equal 5, first[913].size, 'one file used twice travels once'
    assert_equal 1, first[913][0].scan('<node type="17"').size + first[913][0].scan(/<node id="\d+" type="17"/).size,
                 'the inner material travels with the outer one'

    # The second machine: no texture files, another home.
    FileUtils.rm_rf(@dir)
    second_home = Dir.mktmpdir('second-machine')
    out = restore_elsewhere(second_home, first)
    working = File.join(second_home, 'Documents/Vorlux/SketchUp/temp/textures/')

    first.each do |su, array|
      what = table[su][0]
      again = out.fetch(su.to_s)
      refute_nil again['array'], what
      # The same text, its paths now naming the working copies.
      expected = array[0].gsub("#{@dir}/", working)
      assert_equal expected, again['array'][0], what
      # The same files, with the same bytes, under the working copies' names.
      assert_equal files_of(array).map { |n, c| [n.sub("#{@dir}/", working), c] }, files_of(again['array']), what
      again['copies'].each do |path, content|
        assert path.start_with?(working), "#{what}: #{path}"
        assert_equal bytes.fetch(File.basename(path)), Base64.decode64(content), "#{what}: #{path} holds the texture"
      end
      assert_equal files_of(array).count { |_, c| c }, again['copies'].size, what
    end
  ensure
    FileUtils.rm_rf(second_home) if second_home
  end

  # Runs the second machine: a fresh process with `home`, which restores each
  # serialised material as an own host material and serialises it again.
  # Answers, per host id, the new Array and the working copies its image
  # nodes name (path => Base64 content, read before the process exits and
  # removes them).
  def restore_elsewhere(home, serialised)
    input = File.join(home, 'serialised.json')
    File.write(input, JSON.generate(serialised))
    script = VorluxTest.dedent(<<-'RUBY')
      require 'json'
      require 'base64'
      require 'vorluxsu16'
      out = {}
      JSON.parse(File.read(ARGV[0])).each do |su, array|
        names = []
        contents = []
        array.drop(1).each_slice(2) do |name, content|
          names << name
          contents << (content || '')
        end
        ExtMaterial.update([su.to_i, "restored #{su}", [255, 255, 255], '', 1, 1, 1.0, 0, -1, array[0], names, contents])
        again = ExtMaterials.serialize_material(su.to_i)
        copies = {}
        (again || []).drop(1).each_slice(2) do |name, content|
          copies[name] = Base64.strict_encode64(File.binread(name)) if content && File.exist?(name)
        end
        out[su] = { 'array' => again, 'copies' => copies }
      end
      puts JSON.generate(out)
    RUBY
    env = { 'HOME' => home }
    stdout, stderr, status = Open3.capture3(env, RbConfig.ruby, '-I', ENV.fetch('VORLUX_BUNDLE_DIR'), '-e', script, input)
    assert status.success?, "second machine: #{status.inspect}\n#{stderr}"
    JSON.parse(stdout.lines.last)
  end
end
